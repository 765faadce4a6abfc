#pragma once
// What the font editor's files share and no other file uses: the editor's own object
// set, the window's labels and status, the open glyph lent to its slot, the texts of
// the font files' errors.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
// for a vector text, the strip's picture, the glyph clipboard).
class LentGlyph {
 public:
  LentGlyph() {
    if (!HasCurrentCode() || !OwnSet || OwnSet->count < 1 || !EditorFont) return;
    KvChartObject& o = OwnSet->at(1);
    auto& slot = EditorFont->outline[size_t(CurrentGlyphCode)];
    if (o.attr.kind != kKindPoly || !o.poly || slot) return;
    object_ = &o;
    code_ = CurrentGlyphCode;
    slot = std::move(o.poly);
  }
  ~LentGlyph() {
    if (object_) object_->poly = std::move(EditorFont->outline[size_t(code_)]);
  }
  LentGlyph(const LentGlyph&) = delete;
  LentGlyph& operator=(const LentGlyph&) = delete;

 private:
  KvChartObject* object_ = nullptr;
  int32_t code_ = 0;
};

}  // namespace kv::fontparts
