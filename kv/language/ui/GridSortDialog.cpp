/*
 * Asks how a block of the table grid is to be sorted and returns the answer as a GridSortChoice.
 * AskGridSort runs the whole path: BuildGridSortDialog fills a window from the grid, the modal
 * loop lets the user choose, and ReadGridSortDialog turns the boxes back into an order character
 * and column numbers. The position in the order box is the link between the steps, so the order
 * characters, the captions and the text test in OrderChanged must keep the same sequence.
 */
#include "kv/language/ui/GridSortDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/ui/ConfigurationText.h"
#include "platform/qt/QtText.h"

namespace kv {

namespace {

// The order characters of the sort, in the order the box offers them.
constexpr char kGridSortOrders[] = {'+', '-', '>', '<', '/', '\\'};

QString InterfaceTextOr(int n, const char* fallback) {
  const std::string t = InterfaceText(n);
  return t.empty() ? QString::fromUtf8(fallback) : platform::ToQString(t);
}

// "3 Price", or the default title alone ("3C"), which names its column already.
QString SortColumnCaption(const BaseFormatObj& format, int32_t column) {
  const std::string title = TrimText(ColumnTitle(format, column));
  // An empty title is tested first, and then gives the column number followed by two spaces.
  if (!title.empty() && title[0] >= '0' && title[0] <= '9') return platform::ToQString(title);
  return QString::number(column) + "  " + platform::ToQString(title);
}

}  // namespace

TGridSortDlg::TGridSortDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("GridSortDlg");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  BlockLabel = new QLabel(this);
  BlockLabel->setObjectName("BlockLabel");
  OrderBox = new QComboBox(this);
  OrderBox->setObjectName("OrderBox");
  Key1Box = new QComboBox(this);
  Key1Box->setObjectName("Key1Box");
  Key2Box = new QComboBox(this);
  Key2Box->setObjectName("Key2Box");
  Key3Box = new QComboBox(this);
  Key3Box->setObjectName("Key3Box");
  auto* buttons = new QDialogButtonBox(this);
  OkBtn = buttons->addButton(QString("OK"), QDialogButtonBox::AcceptRole);
  OkBtn->setObjectName("OkBtn");
  OkBtn->setDefault(true);
  CancelBtn = buttons->addButton(QString("Cancel"), QDialogButtonBox::RejectRole);
  CancelBtn->setObjectName("CancelBtn");
  auto* form = new QFormLayout;
  form->addRow(Said("Order", "Ред"), OrderBox);
  form->addRow(Said("First key", "Първи ключ"), Key1Box);
  form->addRow(Said("Second key", "Втори ключ"), Key2Box);
  form->addRow(Said("Third key", "Трети ключ"), Key3Box);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BlockLabel);
  layout->addLayout(form);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(OrderBox, &QComboBox::currentIndexChanged, this, &TGridSortDlg::OrderChanged);
}

// Positions 0 and 1 are the text orders '+' and '-'. A disabled key box keeps its selection, which
// ReadGridSortDialog then ignores.
void TGridSortDlg::OrderChanged() {
  const bool text = OrderBox->currentIndex() <= 1;
  Key2Box->setEnabled(text);
  Key3Box->setEnabled(text);
}

std::unique_ptr<TGridSortDlg> BuildGridSortDialog(QWidget* parent, const TableGrid& grid) {
  auto d = std::make_unique<TGridSortDlg>(parent);
  d->setWindowTitle(Said("Sort", "Сортиране"));
  d->OkBtn->setText(InterfaceTextOr(1, "OK"));
  d->CancelBtn->setText(InterfaceTextOr(13, "Cancel"));
  const GridBlock b = GridSortBlock(grid);
  d->BlockLabel->setText(Said("Rows %1 to %2, columns %3 to %4", "Редове от %1 до %2, колони от %3 до %4")
                             .arg(b.firstRow)
                             .arg(b.lastRow)
                             .arg(b.firstColumn)
                             .arg(b.lastColumn));
  // Same sequence as kGridSortOrders: position 2 here is ">", and ReadGridSortDialog takes the
  // character at position 2 there.
  const char* const orders[][2] = {
      {"+  texts, A to Z", "+  текстове, от А до Я"},          {"-  texts, Z to A", "-  текстове, от Я до А"},
      {">  numbers, smallest first", ">  числа, от най-малкото"}, {"<  numbers, largest first", "<  числа, от най-голямото"},
      {"/  dates, earliest first", "/  дати, от най-ранната"},   {"\\  dates, latest first", "\\  дати, от най-късната"}};
  for (const auto& o : orders) d->OrderBox->addItem(Said(o[0], o[1]));
  const QString none = Said("(none)", "(няма)");
  // The item data carries the column number, and 0 stands for no key. Key1Box gets no such item,
  // so for columns 2 to 4 it holds 2, 3, 4 while the other two hold 0, 2, 3, 4.
  d->Key2Box->addItem(none, 0);
  d->Key3Box->addItem(none, 0);
  if (grid.base.format) {
    for (int32_t c = b.firstColumn; c <= b.lastColumn; ++c) {
      const QString caption = SortColumnCaption(*grid.base.format, c);
      for (QComboBox* box : {d->Key1Box, d->Key2Box, d->Key3Box}) box->addItem(caption, c);
    }
  }
  const int32_t current = grid.base.status ? grid.base.status->currentColumn : b.firstColumn;
  // findData gives -1 for a current column outside the block, which becomes the first item. With
  // columns 2 to 4, current column 3 selects item 1 and column 7 selects item 0.
  d->Key1Box->setCurrentIndex(std::max(0, d->Key1Box->findData(current)));
  d->OrderChanged();
  return d;
}

GridSortChoice ReadGridSortDialog(const TGridSortDlg& d) {
  GridSortChoice c;
  // An index of -1 (nothing selected) is clamped to 0 and so reads as '+'.
  c.order = kGridSortOrders[std::clamp(d.OrderBox->currentIndex(), 0, 5)];
  c.key1 = d.Key1Box->currentData().toInt();
  const bool text = c.order == '+' || c.order == '-';
  // A key chosen before the order was switched to numbers or dates is still selected in its
  // disabled box, so it is dropped here.
  c.key2 = text ? d.Key2Box->currentData().toInt() : 0;
  c.key3 = text ? d.Key3Box->currentData().toInt() : 0;
  return c;
}

// On cancel, choice is left as the caller passed it.
bool AskGridSort(QWidget* parent, const TableGrid& grid, GridSortChoice& choice) {
  std::unique_ptr<TGridSortDlg> d = BuildGridSortDialog(parent, grid);
  if (d->exec() != QDialog::Accepted) return false;
  choice = ReadGridSortDialog(*d);
  return true;
}

}  // namespace kv
