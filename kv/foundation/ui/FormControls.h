#pragma once
// The plain controls the dialog forms make, each under its object name so that tests and
// menus find it by name; sizes are given at the standard screen and scaled to this one.
#include <QString>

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

}  // namespace kv
