#pragma once
// The forms of the chart object option dialogs: TKvObjectDlg (object attributes),
// TVTOptionsForm and TVTxtOptForm (vector text), TPlainTxtForm (plain text) and
// TKvPlateForm (plates). Each works on its own copy of the record.
#include <QDialog>
#include <QFont>
#include <memory>
#include <string>

#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/objects/PlainText.h"
#include "kv/chart/objects/Plate.h"
#include "kv/chart/objects/RunText.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace kv {

class TPaintBox;

class TKvObjectDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TKvObjectDlg(QWidget* parent = nullptr);

  QLabel* Label1;
  QLineEdit* LabeledEdit1;  // name
  QLineEdit* LabeledEdit2;  // minimal size
  QLineEdit* LabeledEdit3;  // click command
  QLabel* Label2;
  TPaintBox* Shape1;
  QLabel* Label3;
  QComboBox* ComboBox1;
  QLabel* HintLabel;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  int32_t shapeColor = 0;
  void Fill(const KvChartObject& object);
  void ReadBack(ObjAttrType& attr) const;
  void Shape1MouseDown();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QLabel* nameLabel_;
  QLabel* sizeLabel_;
  QLabel* commandLabel_;
  uint8_t oldSize_ = 0;
};

class TVTOptionsForm : public QDialog {
  Q_OBJECT
 public:
  // `withFont`: the object form TVTxtOptForm, with the font file row.
  explicit TVTOptionsForm(bool withFont, QWidget* parent = nullptr);

  QLabel* Label1;
  QLineEdit* Edit1;
  QSpinBox* UpDown1;  // pixel height
  QLabel* Label2;
  QLineEdit* Edit2;  // text file
  QPushButton* Button3;
  QPushButton* Button4;
  QLabel* Label3;
  QSpinBox* UpDown2;
  QLabel* Label4;
  QSpinBox* UpDown3;
  QLabel* Label5;
  QSpinBox* UpDown4;
  QLabel* Label6;
  QSpinBox* UpDown5;
  QLabel* Label7;
  QSpinBox* UpDown6;
  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;
  QLabel* Label8 = nullptr;  // object form only
  QLineEdit* Edit8 = nullptr;
  QPushButton* Button5 = nullptr;
  QPushButton* Button1;  // "Yes"
  QPushButton* Button2;  // "Cancel"

  RunTextOptions options;
  std::string fontFile;
  bool confirmed = false;

  void Fill();
  void ReadBack();
  void BrowseFont();

 private:
  bool withFont_;
};

class TPlainTxtForm : public QDialog {
  Q_OBJECT
 public:
  explicit TPlainTxtForm(QWidget* parent = nullptr);

  QLabel* Label8;
  QLabel* Label9;  // the font name
  QPushButton* Button5;
  QLabel* Label2;
  QLineEdit* Edit2;
  QPushButton* Button3;
  QPushButton* Button4;
  TPaintBox* Shape1;
  QPushButton* Button1;
  QPushButton* Button2;

  PlainTextOptions options;
  QFont font;  // what FontDialog1 holds
  int32_t color = 0;
  bool confirmed = false;

  void Fill();
  void ReadBack();
  void ChangeFont();
  void Shape1MouseDown();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
};

class TKvPlateForm : public QDialog {
  Q_OBJECT
 public:
  explicit TKvPlateForm(QWidget* parent = nullptr);

  QGroupBox* GroupBox2;  // picture
  QLabel* Label1;
  QLineEdit* Edit1;
  QPushButton* Button6;
  QGroupBox* GroupBox1;  // text
  QLabel* Label8;
  QLabel* Label9;
  TPaintBox* Shape1;
  QPushButton* Button5;
  QLabel* Label2;
  QLineEdit* Edit2;
  QPushButton* Button3;
  QPushButton* Button4;
  QGroupBox* RadioGroup1;
  QRadioButton* RadioItems[3];
  QLineEdit* LabeledEdit1;  // pixel width
  QLineEdit* LabeledEdit2;  // pixel height
  QLineEdit* LabeledEdit3;  // X0
  QLineEdit* LabeledEdit4;  // Y0
  QLabel* HintLabel;
  QPushButton* Button1;
  QPushButton* Button2;

  PlateOptions options;
  QFont font;
  int32_t color = 0;
  bool confirmed = false;

  void Fill();
  void ReadBack();
  void ChangeFont();
  void Shape1MouseDown();
  // The typed width and height, replaced by the size of the picture named in `name`
  // when it is a BMP or JPEG file.
  void TakePicture(const std::string& name);
  void Button6Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QLabel* labels_[4];
  void CheckFields();
};

std::unique_ptr<TKvObjectDlg> BuildObjectDialog(const KvChartObject& object);
std::unique_ptr<TVTOptionsForm> BuildRunTextOptionsDialog(const RunTextOptions& options, const std::string* fontFile);
std::unique_ptr<TPlainTxtForm> BuildPlainTextOptionsDialog(const PlainTextOptions& options);
std::unique_ptr<TKvPlateForm> BuildPlateOptionsDialog(const PlateOptions& options);

}  // namespace kv
