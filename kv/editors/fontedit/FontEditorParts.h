#pragma once
// What the font editor's files share and no other file uses: the editor's own object
// set, the window's labels and status, the open glyph lent to its slot, the texts of
// the font files' errors.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kv/chart/contours/Contour.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/fonts/VFont.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/chartedit/EditedChart.h"
#include "kv/editors/fontedit/FontEditor.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/language/system/SystemStart.h"
#include "platform/Cp1251.h"

namespace kv::fontparts {

inline constexpr int32_t kVFontFileType = 14;
inline constexpr int32_t kChartFileType = 9;
inline constexpr std::string_view kSampleTextFile = "fontsample.txt";
inline constexpr int32_t kErrCannotRead = 34;
inline constexpr int32_t kErrWrongFormat = 43;

// The window's caption while it has no font file.
inline std::string DefaultCaption() {
  return ConfigurationIsBulgarian() ? platform::Utf8ToCp1251("Редактор на векторни шрифтове Kv") : "Kv VFont editor";
}

// Object 1 is the open glyph; further objects are figures drawn beside it.
extern std::unique_ptr<ObjSetType> OwnSet;
// The open glyph changed since its slot in the strip was drawn.
extern uint8_t OpenThumbStale;

inline void SetLabel(int32_t label, std::string_view text) {
  if (FontWindow.setLabel) FontWindow.setLabel(label, text);
}
inline void SetStatus(int32_t panel, std::string_view text) {
  if (FontWindow.setStatus) FontWindow.setStatus(panel, text);
}
// Shown in the error list when the command or the redraw ends.
inline void Message(std::string_view text) { PushErrorText(std::string(text)); }
inline std::string Quoted(std::string_view name) { return QuotedFileName(name); }

inline bool HasCurrentCode() { return CurrentGlyphCode >= 0 && CurrentGlyphCode <= 255; }

// The view's origin and scale in the status bar.
void ShowFontViewStatus();

// The open glyph lent back to its slot while something reads the whole font (a copy
// for a vector text, the strip's picture, the glyph clipboard): the glyph's figure and
// every figure drawn beside it, as storing the glyph would join them.
class LentGlyph {
 public:
  LentGlyph() {
    if (!HasCurrentCode() || !OwnSet || OwnSet->count < 1 || !EditorFont) return;
    KvChartObject& o = OwnSet->at(1);
    auto& slot = EditorFont->outline[size_t(CurrentGlyphCode)];
    if (o.attr.kind != kKindPoly || !o.poly || slot) return;
    code_ = CurrentGlyphCode;
    bool drawnBeside = false;
    for (int32_t i = 2; i <= OwnSet->count; ++i)
      if (OwnSet->at(i).attr.kind == kKindPoly && OwnSet->at(i).poly) drawnBeside = true;
    if (!drawnBeside) {
      object_ = &o;
      slot = std::move(o.poly);
      Fit();
      return;
    }
    // A joined copy: the set keeps its figures as they are drawn and selected.
    auto joined = std::make_unique<TPolyObj>();
    InitPoly(*joined);
    CopyPoly(*joined, *o.poly);
    for (int32_t i = 2; i <= OwnSet->count; ++i) {
      const KvChartObject& beside = OwnSet->at(i);
      if (beside.attr.kind != kKindPoly || !beside.poly) continue;
      for (const auto& c : beside.poly->contours) {
        auto copy = std::make_unique<TContObj>();
        CopyContour(*copy, *c);
        AddPolyContour(*joined, copy);
      }
    }
    UpdatePolyBounds(*joined);
    slot = std::move(joined);
    joined_ = true;
    Fit();
  }
  ~LentGlyph() {
    if (!lent_) return;
    const size_t i = size_t(code_);
    if (object_) object_->poly = std::move(EditorFont->outline[i]);
    if (joined_) EditorFont->outline[i].reset();
    EditorFont->grids[i] = std::move(grids_);
    EditorFont->descriptors[i] = std::move(descriptors_);
  }
  LentGlyph(const LentGlyph&) = delete;
  LentGlyph& operator=(const LentGlyph&) = delete;

 private:
  // Its guides and fitting as storing it would make them: a glyph drawn since it was
  // opened has none yet, and text laid out by the old ones misplaces or loses it.
  void Fit() {
    const size_t i = size_t(code_);
    grids_ = std::move(EditorFont->grids[i]);
    descriptors_ = std::move(EditorFont->descriptors[i]);
    FitOpenVFontGlyph(*EditorFont, code_);
    lent_ = true;
  }
  KvChartObject* object_ = nullptr;
  bool joined_ = false;
  bool lent_ = false;
  int32_t code_ = 0;
  std::unique_ptr<TGComp> grids_;
  std::unique_ptr<TSymbolDescriptor> descriptors_;
};

}  // namespace kv::fontparts
