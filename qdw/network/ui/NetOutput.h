#pragma once
// Output windows of the server and the client: coloured lines with a sender, trimmed when
// they grow past the line limit; the blinking indicator.
#include <QColor>
#include <QTextEdit>
#include <QWidget>
#include <cstdint>
#include <string>

namespace qdw {

QColor NetColour(uint32_t colour);  // red in the low byte
// One line "<sender> text" in the colour, in the fixed-pitch font of that size. A window
// holding more than MaxOutputLines lines loses its first tenth (and one) first.
// Lines wait for the next turn of the event loop (or a fiftieth of a second after the
// last batch) and go in together, so that a flood is laid out, trimmed, scrolled and
// painted once per batch, not once per line; the result is the same as adding them one
// by one.
void ShowNetOutput(QTextEdit* window, const std::string& sender, const std::string& text, uint32_t colour,
                   int fontSize);
// Puts the waiting lines in now (for whoever reads the window's text at once).
void FlushNetOutput(QTextEdit* window);
// Empties the window, waiting lines included.
void ClearNetOutput(QTextEdit* window);
// Colour 0 toggles between the two indicator colours; the box is repainted only on change.
void SetIndicatorColour(QWidget* box, uint32_t colour);
// The fixed-pitch font of lists and output windows.
QFont NetFixedFont(int size);

}  // namespace qdw
