/*
 * Creates named controls for the dialog forms and closes a form's layout with its buttons. The
 * parent given to each control owns it, so callers keep plain pointers. Sizes pass through
 * ScaleSize here, so callers must give them unscaled.
 */
#include "kv/foundation/ui/FormControls.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "kv/foundation/ScreenMetrics.h"
#include "kv/foundation/ui/PaintBox.h"

namespace kv {

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  return b;
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& caption) {
  auto* l = new QLabel(caption, parent);
  l->setObjectName(name);
  return l;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, int minimumWidth) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setMinimumWidth(ScaleSize(minimumWidth));
  return e;
}

TPaintBox* MakeBox(QWidget* parent, const char* name, int width, int height) {
  auto* b = new TPaintBox(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setFixedSize(ScaleSize(width), ScaleSize(height));
  return b;
}

void EndWithOkCancel(QDialog* form, QBoxLayout* layout, QPushButton* ok, QPushButton* cancel, bool* confirmed) {
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  // The form is held at its layout's size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // The flag is set before accept, so it is ready when the dialog ends. Cancel leaves it
  // untouched: the caller must clear it beforehand and keep it alive as long as the form.
  QObject::connect(ok, &QPushButton::clicked, form, [form, confirmed] {
    if (confirmed) *confirmed = true;
    form->accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, form, &QDialog::reject);
}

}  // namespace kv
