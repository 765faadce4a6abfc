#pragma once
// Dialog forms: modal windows that an application builds at run time from a description
// (NAME.DLG) whose lines are run as a script, one dialog word per line. This is the part
// without a display: the words, the control set with its values, the results file
// (NAME.DLR) and the questions programs ask about the dialog. The window itself is made
// through DialogWindowMaker, which the window layer fills (kv/language/ui/KvDlgForm.h).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kv/foundation/ValueList.h"
#include "kv/language/dialogs/TableSettings.h"

namespace kv {

constexpr int32_t kDialogMaxControls = 200;
constexpr int32_t kTableSlotCount = 100;
constexpr int32_t kLinkListCapacity = 300;

// Control kinds of the entries.
constexpr int32_t kDlgMovie = 1;
constexpr int32_t kDlgTable = 2;
constexpr int32_t kDlgButton = 3;
constexpr int32_t kDlgLabel = 4;
constexpr int32_t kDlgEntry = 5;
constexpr int32_t kDlgCheck = 6;
constexpr int32_t kDlgPicture = 7;
constexpr int32_t kDlgCombo = 8;
constexpr int32_t kDlgRadio = 9;

// Modal results of the buttons.
constexpr int32_t kModalOk = 1;
constexpr int32_t kModalCancel = 2;
constexpr int32_t kModalNo = 7;

struct DialogControlEntry {
  int32_t tag = 0;
  int32_t kind = 0;
  int32_t first = 0;   // movie: current frame; button: code-library number
  int32_t second = 0;  // movie: frames per second; button: sub-program number
  int32_t position = 0;
  double elapsed = 0.0;  // movie: seconds since the frame last changed
  std::string source;    // at most 255
  TypedValue value;      // its kind fixed when the entry is made
  int32_t hotKey = 0;
};

struct TDFSet {
  std::vector<DialogControlEntry> entries;  // entry k at index k - 1
  std::string codeName;
  std::string resultsFileName;
  int32_t count() const { return static_cast<int32_t>(entries.size()); }
};

// What a control line asks the window to build.
struct DialogControlPlan {
  int32_t kind = 0;
  int32_t left = 0, top = 0, width = 0, height = 0;
  int32_t boxOffset = 0;  // entries and combo boxes: the box's distance from the label
  std::string caption;    // label, button, check box, radio group; the label of an entry
  std::string text;       // entry: the initial text; picture and movie: the file
  std::vector<std::string> items;  // combo box: the list
  int32_t number = 0;     // button: modal result; check box: checked; picture: frame
  int32_t fontSize = 0;   // buttons
  std::string base;       // tables: the base name
};

// The window of one dialog. Entry numbers are 1-based; 0 for a control the set had no
// room for (it is built all the same).
class DialogWindow {
 public:
  virtual ~DialogWindow() = default;
  virtual void AddControl(int32_t entry, const DialogControlPlan& plan) = 0;
  // Radio items go to the radio group added last.
  virtual void AddRadioItem(std::string_view caption) = 0;
  virtual void SelectRadioItem(int32_t index) = 0;
  virtual void GetValue(const DialogControlEntry& entry, TypedValue& value) = 0;
  virtual void SetValue(DialogControlEntry& entry, const TypedValue& value) = 0;
  // Before the window is shown: a table binds its base with the slot's settings; a
  // movie loads its collection (`first` and `second` set from the source text).
  virtual void PrepareEntry(DialogControlEntry& entry, const TableSettings& settings) = 0;
  // The modal loop; gives the modal result (0 when closed otherwise).
  virtual int32_t ShowModal() = 0;
  // After the loop: the result text when `isResult`, and the entry's resources freed.
  virtual std::string FinishEntry(DialogControlEntry& entry, bool isResult) = 0;
  // A button's code asked to reload a table (row 0: the current row stays).
  virtual void RefreshTable(const DialogControlEntry& entry, int32_t row) = 0;
  // "TABLE_NAME" and "TABLE_RC" of a table entry; empty otherwise.
  virtual std::string TableQuery(const DialogControlEntry& entry, std::string_view what) = 0;
  virtual void SetEnabled(bool enabled) = 0;
};

// Made by word 1; without a maker (no display) a dialog cannot be built.
struct DialogWindowMaker {
  std::unique_ptr<DialogWindow> (*make)(std::string_view caption, int32_t left, int32_t top, int32_t width,
                                        int32_t height) = nullptr;
  int32_t (*fixedCharWidth)() = nullptr;  // width of "w" in the fixed-pitch font
};
extern DialogWindowMaker DialogWindowFactory;

// ---- the line executor and the questions ----
void LoadDialogForm(std::string_view line, bool& ok, std::string& result);
// For a line that names a form to show (DIALOG): true, with the current error naming the
// file, when no description file of that name is found. Inside a description the same
// word would be taken for an unknown dialog word.
bool DialogFileMissing(std::string_view line);
void DialogValueQuery(std::string_view name, int32_t kind, int32_t mode, std::string& out, int32_t number);
// Fills LineExecutorHook and TableQueryHook.
void InstallDialogForms();
// Ends any half-built dialog and empties the dialog state (system stop; tests).
void ResetDialogForms();
// The result text of the last dialog closed with OK.
extern std::string LastDialogResult;

// The value of a variable named in a text ("@NAME"): the running program's local table,
// its top table, the running script's table, then the globals; kind none when absent.
void FindNamedVariable(std::string_view name, TypedValue& out);

// ---- the dialog being shown, for its window ----
TDFSet* CurrentDialogSet();
const TableSettings& TableSlot(int32_t slot);  // 1..100
// The link text of a cell of the base (file name upper-case with extension); empty
// when none. Links come from word 16/19 and hold for the rest of the run.
struct CellLink {
  std::string baseName;
  int32_t column = 0, firstRow = 0, lastRow = 0;
  std::string text;
};
std::vector<CellLink> LinksOfBase(std::string_view baseFileName);
std::string FindCellLink(const std::vector<CellLink>& links, int32_t row, int32_t column);

// A button's click or hot key: runs its sub-program of the dialog's code, shows and
// clears the errors it left, and refreshes a table when it answered "entry row".
void RunDialogButtonCode(DialogWindow& window, TDFSet& set, int32_t entry);
// The last button with this hot key, or 0.
int32_t FindHotKeyButton(const TDFSet& set, int32_t key);

// One timer tick of a movie of `frameCount` frames: true when the frame changed. Frames
// run 1..frameCount and start again at 1.
bool AdvanceMovie(DialogControlEntry& movie, int32_t frameCount, double seconds);

// ---- the results file ----
inline constexpr std::string_view kDialogResultMagic = "Velka_Kv_dialog_result_file_";
constexpr int32_t kDialogResultCapacity = 2000000;
// The stream content (without the file's length prefix).
std::vector<uint8_t> DialogResultBytes(const std::vector<TypedValue>& values);
// The values of a stream content; false when the magic differs or a value cannot be read.
bool ParseDialogResultBytes(const uint8_t* data, size_t size, std::vector<TypedValue>& values);
void WriteDialogResults(std::string_view fileName, const std::vector<TypedValue>& values);
bool ReadDialogResults(std::string_view fileName, std::vector<TypedValue>& values);
// Value n (1-based) as text; empty when the file, its magic or the value is missing.
std::string ReadDialogResultValue(std::string_view fileName, int32_t n);
// Mode 1 loads the results file into the controls, mode 2 saves them into it.
void TransferDialogResults(DialogWindow& window, TDFSet& set, int32_t mode);

// ---- pieces of the description language ----
// Reads a control word's arguments by the word's signature ("NNT"...); false with the
// word's message as the current error.
bool ReadDialogArguments(int32_t word, std::string_view rest, ValueList& list);
// Button options: FONTSIZE and FKEY; F5 gives key 116.
void ParseButtonOptions(std::string_view text, int32_t& fontSize, int32_t& hotKey);

}  // namespace kv
