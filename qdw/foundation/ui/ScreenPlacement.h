#pragma once
// Windows open inside the screen they open on: a saved or fixed place that reaches past
// its edge (a larger screen then, a smaller one now) would hide their buttons.
class QWidget;

namespace qdw {

// Moves, and where it must shrinks, the top-level window `w` so that its frame lies in
// the available area of the screen it is on (the primary one when it is on none).
void PlaceInsideScreen(QWidget& w);

// From now on every top-level window of the application is placed so as it is shown.
void KeepWindowsInsideScreen();

}  // namespace qdw
