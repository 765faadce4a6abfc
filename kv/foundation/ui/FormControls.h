#pragma once
// The plain controls the dialog forms make, each under its object name so that tests and
// menus find it by name; sizes are given at the standard screen and scaled to this one.
#include <QString>

class QBoxLayout;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kv {

class TPaintBox;

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption);
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& caption = {});
QLineEdit* MakeEdit(QWidget* parent, const char* name, int minimumWidth);
TPaintBox* MakeBox(QWidget* parent, const char* name, int width, int height);

// Ends a form's layout with its Ok and Cancel buttons in a row at the right; the form keeps
// its laid-out size. Ok sets `confirmed`, when there is one, and accepts; Cancel rejects.
void EndWithOkCancel(QDialog* form, QBoxLayout* layout, QPushButton* ok, QPushButton* cancel,
                     bool* confirmed = nullptr);

}  // namespace kv
