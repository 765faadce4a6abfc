// Writes the seed corpora of the chart fuzzers with our own writers:
// make_chart_seeds <folder> makes <folder>/fuzz_chart_objset (each seed the reader byte,
// 0 a set or 1 one object, and the stream), <folder>/fuzz_chart_file (a chart of every
// kind), <folder>/fuzz_vfont_file (a font file) and <folder>/fuzz_chart_collection (the
// chart of every kind as a collection).
#include <filesystem>
#include <fstream>
#include <string>

#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/files/ChartCollection.h"
#include "kv/chart/files/ChartFile.h"
#include "kv/chart/fonts/VFont.h"
#include "kv/chart/objects/Chanel.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/objects/GroupObj.h"
#include "kv/chart/objects/PlainText.h"
#include "kv/chart/objects/Plate.h"
#include "kv/chart/objects/RunText.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/foundation/KvStream.h"
#include "kv/graphics/ViewMapping.h"

namespace {

// The reader goes out as a raw byte, not a digit, because it is a char: passing 0 writes a zero
// byte. Only the stream's first position bytes follow it. The folder must already exist.
void Put(const std::filesystem::path& file, char reader, kv::TKvStream& s) {
  std::ofstream(file, std::ios::binary) << reader
                                        << std::string(s.buffer.begin(), s.buffer.begin() + s.position);
}

// Makes a figure 40 wide and 30 high with its corner at x, y. The kind is set by hand and has to
// agree with the member that is filled, here poly.
std::unique_ptr<kv::KvChartObject> Figure(int32_t x, int32_t y, bool curve) {
  kv::IRectObj r;
  kv::InitIRect(r, x, y, x + 40, y + 30);
  auto o = std::make_unique<kv::KvChartObject>();
  o->attr.kind = kv::kKindPoly;
  o->poly = curve ? kv::NewEllipsePoly(r, false) : kv::NewRectPoly(r);
  return o;
}

// Sets the kind and nothing else. The caller must fill the member that belongs to that kind before
// the object is added to a set or written.
std::unique_ptr<kv::KvChartObject> Wrap(uint32_t kind) {
  auto o = std::make_unique<kv::KvChartObject>();
  o->attr.kind = kind;
  return o;
}

// A font file with two glyphs and a guide, and a chart holding every kind of object.
void EveryKind(const std::filesystem::path& root) {
  kv::ViewZoom = 1;
  kv::TVFontObj font;
  kv::InitVFont(font);
  // A becomes a rectangle and B an ellipse, so the font holds both contour forms. NewVFontGlyph
  // has to come first, since the copy below writes into the outline it leaves in the font's slot.
  for (int code : {'A', 'B'}) {
    kv::NewVFontGlyph(font, code);
    auto f = Figure(0, -30, code == 'B');
    kv::ScalePoly(*f->poly, 0, 0, 5000, 10000);
    kv::CopyPoly(*font.outline[size_t(code)], *f->poly);
  }
  kv::AddGNodeChild(font.fontGrid->x.root, 200000, 0, 1);
  std::filesystem::create_directories(root / "fuzz_vfont_file");
  const std::string fontFile = (root / "fuzz_vfont_file" / "two_glyphs").string();
  kv::TKvStream fs;
  kv::InitKvStream(fs, 1 << 20);
  kv::WriteVFontFile(font, fs, 0, 'A');
  std::ofstream(fontFile, std::ios::binary) << std::string(fs.buffer.begin(), fs.buffer.begin() + fs.position);
  // A second, temporary copy of the font: the vector text below takes its font by file name. It is
  // removed once the text has been built and trimmed, so only the seed itself stays in the corpus
  // folder.
  kv::SaveVFontFile(font, fontFile + ".KvV", 0, 'A');

  kv::InitChartEditState();
  kv::ObjSetType& set = *kv::ChartEdit.mainSet;
  // The order of adding matters further down. The set ends up as 1 rectangle, 2 vector text, 3
  // chanel, 4 plate, 5 plain text, 6 group, and later code picks objects by these numbers.
  auto fig = Figure(0, 0, false);
  kv::ObjSetAddObject(set, fig);
  auto text = Wrap(kv::kKindRunText);
  text->runText = std::make_unique<kv::TRunTextObj>();
  kv::InitRunText(*text->runText, "ABBA", fontFile + ".KvV", "");
  kv::SetDefaultRunTextOptions(text->runText->block.options);
  kv::SetRunTextHeight(*text->runText, 20);
  // Comes after the text "ABBA" is in place, since the trimming works from the text object and its
  // font together.
  kv::TrimRunTextFont(*text->runText);
  kv::ObjSetAddObject(set, text);
  std::filesystem::remove(fontFile + ".KvV");
  auto ch = Wrap(kv::kKindChanel);
  ch->chanel = std::make_unique<kv::TChanel>();
  kv::InitChanel(*ch->chanel, {0, 0}, 8);
  ch->chanel->rootNode = std::make_unique<kv::TChanNode>();
  kv::InitChanNode(*ch->chanel->rootNode, {40, 10}, 6);
  // Two children share x 80 and lie at y 0 and 40, which gives the tree a fork. Names and bounds
  // are brought up to date only after both are in.
  for (int i = 0; i < 2; ++i) {
    auto c = std::make_unique<kv::TChanNode>();
    kv::InitChanNode(*c, {80, i * 40}, 3);
    kv::InsertChanNodeChild(*ch->chanel->rootNode, 1, c);
  }
  kv::RenameChanelNodes(*ch->chanel);
  kv::UpdateChanelBounds(*ch->chanel);
  kv::ObjSetAddObject(set, ch);
  auto plate = Wrap(kv::kKindPlate);
  plate->plate = std::make_unique<kv::TPlateType>();
  // A bitmap of 4 by 2 with a single pixel set is enough to give the plate picture data while
  // keeping the seed small.
  kv::BMFast pic;
  kv::InitBMFast(pic, 4, 2, 4);
  kv::PokeBMFastPixel(pic, 1, 1, 0x3366CC);
  kv::InitPlateFromBitmap(*plate->plate, 0, 0, "p.bmp", pic);
  plate->plate->text = std::make_unique<kv::TTextPlate>();
  kv::InitTextPlate(*plate->plate->text, "");
  kv::ObjSetAddObject(set, plate);
  auto plain = Wrap(kv::kKindPlainText);
  plain->plainText = std::make_unique<kv::TPlainText>();
  kv::InitTextPlate(plain->plainText->block, "");
  kv::SetTextBufText(plain->plainText->block.buffer, "two\r\nlines");
  kv::InitIRect(plain->plainText->world, 0, 0, 60, 30);
  kv::UpdatePlainTextRects(*plain->plainText);
  kv::ObjSetAddObject(set, plain);
  auto group = kv::NewChartObject(kv::kKindGroup);
  // The member is a clone of object 2, the vector text, because the set keeps the original. The
  // group therefore carries a font of its own through the writer.
  kv::AddGroupMember(*group->group, kv::CloneChartObject(set.at(2)));
  kv::ObjSetAddObject(set, group);
  std::filesystem::create_directories(root / "fuzz_chart_file");
  kv::TKvStream cs;
  kv::InitKvStream(cs, 1 << 20);
  // The call is handed no set, so everything the chart should hold must be in ChartEdit's main set
  // by now.
  kv::WriteChartStream(cs, 1);
  std::ofstream(root / "fuzz_chart_file" / "every_kind", std::ios::binary)
      << std::string(cs.buffer.begin(), cs.buffer.begin() + cs.position);
  std::filesystem::create_directories(root / "fuzz_chart_collection");
  // Gives an empty collection, one of the first two objects and one of all six. The largest count
  // must not exceed what was added above, because set.at is called for each number up to it.
  for (int n : {0, 2, 6}) {
    kv::ObjSetType entries;
    kv::ObjSetInit(entries, kv::kMaxObjSetCapacity);
    for (int i = 1; i <= n; ++i) {
      // Cloned so that the main set stays whole for the next round. Positions count from 1, which
      // makes count + 1 the place after the last entry.
      auto copy = kv::CloneChartObject(set.at(i));
      kv::AddToChartCollection(entries, copy, entries.count + 1);
    }
    kv::TKvStream ks;
    kv::InitKvStream(ks, 1 << 20);
    kv::WriteChartCollectionStream(entries, ks, n == 0 ? "" : "SCOPE:-1000/1000/-1000/1000/0/1/0.001/1000");
    std::ofstream(root / "fuzz_chart_collection" / ("entries" + std::to_string(n)), std::ios::binary)
        << std::string(ks.buffer.begin(), ks.buffer.begin() + ks.position);
  }
  // Must stay last: set is a reference into the state that ends here.
  kv::DoneChartEditState();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "fuzz_chart_objset";
  std::filesystem::create_directories(dir);
  // Seeds of no, one and three objects. The capacity varies too, 5 for the small sets and 16000
  // for the largest, so the corpus does not rest on a single value.
  for (int n : {0, 1, 3}) {
    kv::ObjSetType set;
    kv::ObjSetInit(set, n == 3 ? 16000 : 5);
    for (int i = 0; i < n; ++i) {
      // Odd steps are ellipses, and the figures move right and up in value: for i = 2 the corner
      // is at 100, -40, so negative coordinates are covered as well.
      auto o = Figure(i * 50, -i * 20, i % 2 == 1);
      kv::ObjSetAddObject(set, o);
    }
    // Set positions count from 1, so at(2) is the ellipse added at i = 1. It is the one object in
    // these sets with a style and a command.
    if (n == 3) {
      set.at(2).attr.style = 1;
      set.at(2).attr.command = "URL example";
    }
    kv::TKvStream s;
    kv::InitKvStream(s, 1 << 16);
    kv::ObjSetWrite(set, s);
    Put(dir / ("set" + std::to_string(n)), 0, s);
  }
  // One group inside another, so the reader has to descend twice. The inner group is complete
  // before it is moved into the outer one, and inner is empty afterwards.
  auto inner = kv::NewChartObject(kv::kKindGroup);
  kv::AddGroupMember(*inner->group, Figure(0, 0, true));
  kv::AddGroupMember(*inner->group, Figure(100, 0, false));
  auto outer = kv::NewChartObject(kv::kKindGroup);
  kv::AddGroupMember(*outer->group, std::move(inner));
  kv::AddGroupMember(*outer->group, Figure(50, 50, true));
  kv::TKvStream s;
  kv::InitKvStream(s, 1 << 16);
  kv::WriteChartObject(*outer, s);
  // Reader byte 1 goes with WriteChartObject, as 0 goes with ObjSetWrite above. A mismatch would
  // hand the stream to the wrong reader.
  Put(dir / "group", 1, s);
  EveryKind(std::filesystem::path(argv[1]));
  return 0;
}
