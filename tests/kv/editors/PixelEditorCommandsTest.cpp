// The pixel editor's command words without its window: the answers its dialogs would
// give are queued by the test. Block operations on a band, the memory square, pasting
// frames of another collection, and the GIF and movie imports (movies made by ffmpeg,
// GIFs by our own writer), with the 2,000-frame limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <iterator>

#include "kv/editors/pixeledit/PixelEditor.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/MenuFile.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/GIFImage.h"
#include "platform/Cp1251.h"
#include "platform/FaultSeam.h"
#include "platform/SystemReasons.h"
#include "tests/kv/foundation/ErrorStateReset.h"
#include "tests/kv/graphics/HostileGifs.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolRun.h"

namespace kvtest {
namespace {

using namespace kv;

// Colours keep red in the low byte, green in the next and blue in the third. The movie test takes
// its channels apart in the same order with c & 0xFF, c >> 8 and c >> 16.
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kGreen = 0x00FF00;

// Each test works on the global PixEd, with the window replaced by hooks. A command that opens a
// dialog takes the front of files_ or blockOps_, so the answers must be queued before the command
// runs and in the order it asks. An empty queue answers with an empty name or 0. What the editor
// would say in a message box is gathered in messages_.
class PixelCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetErrorState();
    // The words are the program's own; the start loads them beside the word files.
    savedProgramDir_ = ProgramDir;
    // Must be set before LoadCommandWords. It is a global, so TearDown puts the saved value back
    // for the tests that follow.
    ProgramDir = testsupport::BinDir();
    LoadCommandWords();
    // Starting from a default value drops any hook set earlier; only the four hooks assigned below
    // are then in place.
    PixelEditorWindow = PixelEditorWindowHooks{};
    PixelEditorWindow.fileDialog = [this](std::string_view, std::string_view, bool) {
      if (files_.empty()) return std::string();
      std::string f = files_.front();
      files_.pop_front();
      return f;
    };
    PixelEditorWindow.chooseBlockOperation = [this] {
      const int32_t c = blockOps_.empty() ? 0 : blockOps_.front();
      if (!blockOps_.empty()) blockOps_.pop_front();
      return c;
    };
    PixelEditorWindow.message = [this](std::string_view t) { messages_.emplace_back(t); };
    // Answers every question with 0. After this answer a NEWBY command goes on without a Save as
    // dialog, so a test may run several of them in a row; the test of the save question puts its
    // own hook here.
    PixelEditorWindow.askYesNoCancel = [](std::string_view, std::string_view) { return 0; };
    PixelLeftColor = kRed;
    PixelRightColor = kGreen;
    PixelTool = kPixelPen;
    PixelDotMode = 0;
    InitPixelEditor("", false);
    // At zoom 1 a mouse position is also a pixel position, which is why the tests can pass pixel
    // coordinates straight to PixelMouseDown. A test that replaces the picture before using the
    // mouse sets it again. The tests also count on the starting state: one frame, 64 pixels wide.
    PixEd.pic.zoom = 1;
  }
  void TearDown() override {
    DonePixelEditor();
    // The hooks hold this, or references to a test's local variables, so they must not outlive the
    // test. ErrorWindowHook is not among them: a test that sets it has to clear it itself.
    PixelEditorWindow = PixelEditorWindowHooks{};
    ClearCommandWords();
    ProgramDir = savedProgramDir_;
    ResetErrorState();
  }

  // Reads the picture on show, so after choosing another frame a test calls ShowCurrentFrame
  // first. Only the low 24 bits are kept, so the result does not depend on what a fourth byte may
  // hold.
  static int32_t Pixel(int32_t x, int32_t y) { return GetBMFastPixel(*PixEd.pic.picture, x, y) & 0xFFFFFF; }
  static void Set(int32_t x, int32_t y, int32_t c) { SetBMFastPixel(*PixEd.pic.picture, x, y, c); }
  // A block band dragged with the left button from (x1, y1) to (x2, y2).
  void Band(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t operation) {
    // Queued ahead of the mouse calls because the editor asks for the operation during the
    // gesture. The queue is first in, first out: a choice that nobody takes would be given to the
    // next band.
    blockOps_.push_back(operation);
    SelectPixelTool(kPixelBlock);
    PixelMouseDown(x1, y1, 1);
    PixelMouseMove(x2, y2);
    PixelMouseUp(x2, y2);
  }

  std::string savedProgramDir_;
  testsupport::TempDir dir_;
  std::deque<std::string> files_;
  std::deque<int32_t> blockOps_;
  std::vector<std::string> messages_;
};

TEST_F(PixelCommands, WordsAreFoundInAnyCaseAndUnknownOnesDoNothing) {
  // The lookup itself is given capitals, here and in the menu test, which raises each word with
  // TextToUpper first; ExecPixelEditorWord below is also given small letters.
  EXPECT_EQ(FindPixelEditorWord("ADDPIC"), 12);
  ExecPixelEditorWord("addpic");
  EXPECT_EQ(PixEd.coll->frameCount, 2);
  ExecPixelEditorWord("ADDPIC with a rest that is not used");
  EXPECT_EQ(PixEd.coll->frameCount, 3);
  // An empty line and unknown words must neither add a frame nor put up a message.
  ExecPixelEditorWord("");
  ExecPixelEditorWord("NOTAWORD");
  ExecPixelEditorWord("EXPORTL");
  EXPECT_EQ(PixEd.coll->frameCount, 3);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(PixelCommands, TheShippedMenuUsesOnlyPixelEditorWords) {
  MenuTree tree;
  MenuCommandStore store;
  ReadMenuFile(tree, store, testsupport::BinDir() + "/KvPixelEditor.mnu");
  // These two checks are ASSERTs because the loop reads store->count, which needs a store that was
  // really loaded.
  ASSERT_FALSE(HasPendingError());
  ASSERT_TRUE(store);
  for (int32_t i = 0; i < store->count; ++i) {
    // Only the first word of a menu line is the command; the rest of the line is left out of the
    // lookup.
    const std::string word = SplitTextFirstWord(HardStackText(*store, i)).head;
    EXPECT_GT(FindPixelEditorWord(TextToUpper(word)), 0) << word;
  }
  FreeHardStack(store);
}

TEST_F(PixelCommands, BlockOperationsWorkOnTheBandAndASinglePixelRunsNone) {
  Set(2, 1, kRed);
  // Within rows 0 to 3 row y changes places with row 3 - y, so the red pixel goes from (2, 1) to
  // (2, 2).
  Band(0, 0, 3, 3, 3);  // mirror top to bottom
  EXPECT_EQ(Pixel(2, 1), 0);
  EXPECT_EQ(Pixel(2, 2), kRed);
  // Both ends of the band belong to it: 0 to 3 is 3 - 0 + 1 = 4 pixels.
  EXPECT_EQ(PixEd.blockWidth, 4);
  Band(10, 10, 10, 10, 1);  // fill, but one pixel only
  EXPECT_EQ(Pixel(10, 10), 0);
  // Green here also shows that the one-pixel band before took its queued 1. Had it been left in
  // the queue, this band would have run operation 1 and come out red.
  Band(10, 10, 12, 11, 5);  // fill with the right colour
  EXPECT_EQ(Pixel(12, 11), kGreen);
  EXPECT_EQ(Pixel(13, 11), 0);
  // A quarter turn clockwise about the block's centre: right of it goes below it.
  DrawBMFastRect(*PixEd.pic.picture, 0, 0, 30, 30, 0, true);
  Set(22, 20, kRed);
  // The band 18 to 22 has its centre pixel at (20, 20). The red pixel lies two to the right of it,
  // at (22, 20), and must end two below it, at (20, 22).
  Band(18, 18, 22, 22, 6);
  EXPECT_EQ(Pixel(20, 22), kRed);
}

TEST_F(PixelCommands, GetAndPutCarryABlockThroughTheMemorySquare) {
  Set(1, 1, kRed);
  Set(2, 2, kGreen);
  Band(1, 1, 2, 2, 12);  // get
  EXPECT_EQ(PixEd.square.width, 2);
  // The square keeps positions relative to the band's corner: (1, 1) was offset (0, 0) and lands
  // on (30, 30), (2, 2) was offset (1, 1) and lands on (31, 31).
  Band(30, 30, 31, 31, 13);  // put
  EXPECT_EQ(Pixel(30, 30), kRed);
  EXPECT_EQ(Pixel(31, 31), kGreen);
  EXPECT_EQ(Pixel(31, 30), 0);
}

TEST_F(PixelCommands, AllFillsThePictureWithTheLeftColourAndUndoTakesItBack) {
  Set(5, 5, kGreen);
  // PixelAll asks the same block question as a band does, so it needs one queued answer although
  // no mouse is used.
  blockOps_.push_back(1);
  PixelAll();
  EXPECT_EQ(Pixel(0, 0), kRed);
  EXPECT_EQ(Pixel(63, 47), kRed);
  PixelUndo();
  EXPECT_EQ(Pixel(5, 5), kGreen);
  EXPECT_EQ(Pixel(0, 0), 0);
}

// A three-frame collection of a single marked pixel each, written by our own writer.
std::string ThreeFrames(testsupport::TempDir& dir) {
  // Frame n gets its red pixel at (n - 1, 0), so the place of a pasted pixel tells which source
  // frame it came from. Inserting takes the number of frames before the new one, 0 to 2, while
  // selecting counts from 1, hence i and i + 1. The pixel is drawn through frameView, which needs
  // the view attached and the frame selected first.
  PixCollObj c;
  InitPicCollection(c, 4, 2, 4);
  AttachPicCollectionView(c);
  for (int32_t i = 0; i < 3; ++i) {
    InsertPicCollectionFrame(c, i);
    SelectPicCollectionFrame(c, i + 1);
    SetBMFastPixel(*c.frameView, i, 0, kRed);
  }
  const std::string file = dir.file("THREE.VPE");
  SavePicCollection(c, file);
  DonePicCollection(c);
  return file;
}

TEST_F(PixelCommands, PastedFramesStopAtTheLastFrameOfTheTarget) {
  const std::string file = ThreeFrames(dir_);
  ExecPixelEditorWord("ADDPIC");  // frames 1 and 2; frame 2 is current
  // Pasting starts at the current frame 2, which is also the last, so of the three source frames
  // only the first finds a place. Its mark at (0, 0) lands on (10, 20); the second frame's mark
  // would have shown at (11, 20).
  ImportFromCollection(file, false, 1, -1, 10, 20);
  EXPECT_EQ(PixEd.coll->frameCount, 2) << "no frame is added";
  EXPECT_EQ(PixEd.coll->currentFrame, 2);
  EXPECT_EQ(Pixel(10, 20), kRed) << "source frame 1 into frame 2, at the block origin";
  EXPECT_EQ(Pixel(11, 20), 0);
  SelectPicCollectionFrame(*PixEd.coll, 1);
  ShowCurrentFrame();
  EXPECT_EQ(Pixel(10, 20), 0) << "frame 1 before the current one is untouched";
  EXPECT_FALSE(PixEd.undo) << "several frames changed: no undo";
}

TEST_F(PixelCommands, AGifBecomesACollectionOfItsFrames) {
  TGIFImage gif;
  for (int32_t i = 0; i < 2; ++i) {
    TGIFBitmap b;
    b.width = 6;
    b.height = 4;
    // White all over, three bytes a pixel in the order blue, green, red. The lines below clear
    // blue and green and leave red at 255 for the pixel x = i + 1 of row 1: bytes 3 to 5 in the
    // first frame, 6 to 8 in the second.
    b.pixels.assign(6 * 4 * 3, 255);
    b.Row(1)[3 * (i + 1) + 2] = 255;
    b.Row(1)[3 * (i + 1) + 1] = 0;
    b.Row(1)[3 * (i + 1) + 0] = 0;
    gif.Add(b);
  }
  const std::string file = dir_.file("TWO.GIF");
  gif.SaveToFile(file);
  files_.push_back(file);
  ExecPixelEditorWord("NEWBYGIF");
  // The text after << is evaluated only when the check fails, which is when there is a message, so
  // front() is never called on an empty list.
  ASSERT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_EQ(PixEd.coll->frameCount, 2);
  EXPECT_EQ(PixEd.pic.picture->width, 6);
  EXPECT_EQ(PixEd.pic.zoom, 1);
  EXPECT_EQ(PixEd.coll->name, file) << "outside the working folder the path stays whole";
  SelectPicCollectionFrame(*PixEd.coll, 1);
  ShowCurrentFrame();
  EXPECT_EQ(Pixel(1, 1), kRed) << "red in the first frame";
  EXPECT_EQ(Pixel(2, 1), 0xFFFFFF);
  SelectPicCollectionFrame(*PixEd.coll, 2);
  ShowCurrentFrame();
  EXPECT_EQ(Pixel(2, 1), kRed) << "and one pixel on in the second";
  EXPECT_EQ(Pixel(1, 1), 0xFFFFFF);
}

// Inside the working folder a picture's collection is named by the rest of the path,
// in the case the file has.
TEST_F(PixelCommands, ACollectionMadeFromAPictureIsNamedAsTheUserGaveIt) {
  dir_.write("in/keep", "");
  BMFast b;
  InitBMFast(b, 5, 3, 3);
  SaveBMFastBmp(b, dir_.file("in/Odd41.bmp"));
  TGIFImage gif;
  TGIFBitmap g;
  g.width = 4;
  g.height = 2;
  g.pixels.assign(4 * 2 * 3, 255);
  gif.Add(g);
  gif.SaveToFile(dir_.file("in/Two.gif"));
  // WorkDir is a global. The loop uses EXPECT and not ASSERT, so a failed check still reaches the
  // line that restores it.
  const std::string savedWorkDir = WorkDir;
  WorkDir = dir_.path();
  // The second round finds the changed collection of the first still loaded; the fixture's answer
  // 0 lets the import go on without saving it.
  for (const auto& [word, name] : {std::pair{"NEWBYBMP", "in/Odd41.bmp"}, std::pair{"NEWBYGIF", "in/Two.gif"}}) {
    SCOPED_TRACE(word);
    files_.push_back(dir_.file(name));
    ExecPixelEditorWord(word);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    EXPECT_EQ(PixEd.coll->name, name);
  }
  WorkDir = savedWorkDir;
}

// A changed collection made from a picture is asked about as the collection it is saved
// as, and Save as proposes that name: the picture it came from stays as it was.
TEST_F(PixelCommands, TheSaveQuestionNamesTheCollectionNotThePictureItCameFrom) {
  dir_.write("pics/keep", "");
  BMFast b;
  InitBMFast(b, 6, 4, 4);
  SaveBMFastBmp(b, dir_.file("pics/BIG4096.BMP"));
  const std::string picture = dir_.read("pics/BIG4096.BMP");
  const std::string savedWorkDir = WorkDir;
  WorkDir = dir_.path();
  files_.push_back(dir_.file("pics/BIG4096.BMP"));
  ExecPixelEditorWord("NEWBYBMP");
  // The second NEWBYBMP asks its question only about a changed collection, so the test has no
  // sense without this.
  ASSERT_EQ(PixEd.coll->modified, 1);
  std::vector<std::string> asked, proposed;
  PixelEditorWindow.askYesNoCancel = [&](std::string_view, std::string_view text) {
    asked.emplace_back(text);
    return 1;
  };
  // The first call is the Save as dialog and gets the proposed name back, inside the test's
  // folder. Later calls, such as the one for the picture to open, get an empty name. The size is
  // read after the name was added, so 1 means the first call.
  PixelEditorWindow.fileDialog = [&](std::string_view, std::string_view name, bool) {
    proposed.emplace_back(name);
    return proposed.size() == 1 ? dir_.file(std::string(name)) : std::string();
  };
  ExecPixelEditorWord("NEWBYBMP");
  WorkDir = savedWorkDir;
  ASSERT_EQ(asked.size(), 1u);
  // Position 0 means that the question begins with the quoted name followed by a space.
  EXPECT_EQ(asked[0].find("\"pics/BIG4096.VPE\" "), 0u) << asked[0];
  ASSERT_FALSE(proposed.empty());
  EXPECT_EQ(proposed[0], "pics/BIG4096.VPE");
  EXPECT_TRUE(std::filesystem::exists(dir_.file("pics/BIG4096.VPE")));
  EXPECT_EQ(dir_.read("pics/BIG4096.BMP"), picture);
}

// GIFs that once ran out of memory: what no bitmap could hold, a screen the reader
// refuses (a small frame placed far out makes a huge one), or a file without a pixel, is
// reported and the picture stays; many frames stop at the collection's budget. A screen
// too big is said to be too big, with its size, not to be of invalid dimensions.
TEST_F(PixelCommands, HostileGifsAreRefusedOrStopAtTheCollectionsBudget) {
  // Each message is looked for anywhere in the first text reported. The width 64 in each row is
  // that of the fixture's starting picture, which shows that the refused file did not replace it.
  const struct {
    const char* name;
    std::string bytes;
    std::string message;
    int32_t width;  // of the picture after the import
  } refused[] = {
      {"SCREEN.GIF", hostilegif::HugeScreen(), "picture is too big: 65535 x 65535: ", 64},
      {"EMPTY.GIF", hostilegif::EmptyFrames(40, 9999), "the picture has no pixels", 64},
      {"FAR.GIF", hostilegif::FarFrame(), "picture is too big: 60002 x 60001: ", 64},
      {"SCREEN.GIF", hostilegif::HugeScreen(), platform::Utf8ToCp1251("картината е твърде голяма: 65535 x 65535: "),
       64},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    files_.push_back(dir_.write(c.name, c.bytes));
    // The last case in the Bulgarian configuration.
    SetConfigurationMainMenu(&c == &refused[std::size(refused) - 1] ? "KvMainBG.mnu" : "");
    ExecPixelEditorWord("NEWBYGIF");
    // Put back before the checks, so that an ASSERT that leaves the test cannot leave another
    // language set.
    SetConfigurationMainMenu("");
    ASSERT_FALSE(messages_.empty());
    EXPECT_NE(messages_[0].find(c.message), std::string::npos) << messages_[0];
    EXPECT_EQ(PixEd.pic.picture->width, c.width);
    EXPECT_EQ(PixEd.coll->frameCount, 1);
  }
  messages_.clear();
  files_.push_back(dir_.write("MANY.GIF", hostilegif::OneBigManySmall(1024, 1999)));
  ExecPixelEditorWord("NEWBYGIF");
  // Each frame counts as the whole 1024 x 1024 screen at 4 bytes a pixel, 4,194,304 bytes, however
  // small the part it draws. The division rounds down: a frame that fits only in part is not
  // imported.
  const int32_t fit = static_cast<int32_t>(kMaxPicCollectionBytes / (1024 * 1024 * 4));
  EXPECT_EQ(PixEd.coll->frameCount, fit);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("only the first " + std::to_string(fit) + " frames"), std::string::npos) << messages_[0];
  messages_.clear();
  files_.push_back(dir_.file("MANY.GIF"));
  SetConfigurationMainMenu("KvMainBG.mnu");
  ExecPixelEditorWord("NEWBYGIF");
  SetConfigurationMainMenu("");
  ASSERT_EQ(messages_.size(), 1u);
  // Compares everything before the first colon, so the number of frames is checked exactly.
  EXPECT_EQ(messages_[0].substr(0, messages_[0].find(':')),
            platform::Utf8ToCp1251("внесени са само първите ") + std::to_string(fit) + platform::Utf8ToCp1251(" кадъра"))
      << platform::Cp1251ToUtf8(messages_[0]);
}

// A GIF the reader refuses is reported in the configuration's language (the reader's own
// words in English), each with the file's name, and the picture stays.
TEST_F(PixelCommands, ADamagedGifIsReportedWithTheFilesName) {
  // The bytes of SHORT.GIF are given with their length, 8, because they end in a zero byte at
  // which a plain literal would be cut short.
  const struct {
    const char* name;
    std::string bytes;  // none: the file is missing
    const char* english;
    const char* bulgarian;
  } cases[] = {
      {"NOTGIF.GIF", "PNG\x0D\x0A\x1A\x0A and more bytes here", "Invalid GIF signature: ", "Невалиден подпис на GIF: "},
      {"SHORT.GIF", std::string("GIF89a\x10\x00", 8), "Premature end of data: ", "Преждевременен край на данните: "},
      {"MISSING.GIF", "", "Cannot open file ", "Не може да се отвори файлът "},
      {"EMPTY.GIF", hostilegif::EmptyFrames(2, 9), "the picture has no pixels: ", "картината няма точки: "},
  };
  for (const bool bulgarian : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (bulgarian ? " BG" : " EN"));
      messages_.clear();
      // A case without bytes only gets a path and no file is written, which gives the missing
      // file.
      files_.push_back(c.bytes.empty() ? dir_.file(c.name) : dir_.write(c.name, c.bytes));
      SetConfigurationMainMenu(bulgarian ? "KvMainBG.mnu" : "KvMain.mnu");
      ExecPixelEditorWord("NEWBYGIF");
      SetConfigurationMainMenu("");
      ASSERT_EQ(messages_.size(), 1u);
      // The source text is UTF-8 while the messages are Cp1251, so the expected words are
      // converted before comparing, and the message is converted back only for printing a failure.
      const std::string said = bulgarian ? platform::Utf8ToCp1251(c.bulgarian) : c.english;
      EXPECT_EQ(messages_[0].substr(0, said.size()), said) << platform::Cp1251ToUtf8(messages_[0]);
      EXPECT_NE(messages_[0].find(c.name), std::string::npos) << messages_[0];
      EXPECT_EQ(PixEd.pic.picture->width, 64);
    }
  }
  // Cut inside its second frame's data: the whole frame before the cut is not imported
  // either, and nothing changes.
  TGIFImage gif;
  for (int32_t i = 0; i < 2; ++i) {
    TGIFBitmap b;
    b.width = 40;
    b.height = 30;
    b.pixels.resize(40 * 30 * 3);
    // The varied values keep the frames from packing down to a few bytes; the cut of 200 bytes
    // from the end, made below, has to fall inside the data of the second frame.
    for (size_t k = 0; k < b.pixels.size(); ++k) b.pixels[k] = static_cast<uint8_t>((k * 37 + i * 11) % 251);
    gif.Add(b);
  }
  gif.SaveToFile(dir_.file("WHOLE.GIF"));
  const std::string bytes = dir_.read("WHOLE.GIF");
  files_.push_back(dir_.write("CUT.GIF", bytes.substr(0, bytes.size() - 200)));
  messages_.clear();
  ExecPixelEditorWord("NEWBYGIF");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("CUT.GIF"), std::string::npos) << messages_[0];
  EXPECT_EQ(PixEd.pic.picture->width, 64) << "the picture stays";
}

TEST_F(PixelCommands, AMovieBecomesACollectionAndStopsAtTwoThousandFrames) {
  const std::string small = dir_.file("small.avi"), long_ = dir_.file("long.avi");
  ASSERT_EQ(testsupport::RunTool("ffmpeg -v error -f lavfi -i color=c=red:size=16x8:rate=10 -frames:v 3 -c:v "
                                 "rawvideo -pix_fmt bgr24 -y " + small).status, 0);
  files_.push_back(small);
  ExecPixelEditorWord("NEWBYAVI");
  ASSERT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_EQ(PixEd.coll->frameCount, 3);
  EXPECT_EQ(PixEd.pic.picture->width, 16);
  EXPECT_EQ(PixEd.pic.picture->bytesPerPixel, 3);
  // Red through the movie's colour conversion.
  const int32_t c = Pixel(5, 5);
  // The limits leave room for rounding in the colour conversion: nearly full red in the low byte,
  // and next to nothing in the other two.
  EXPECT_GT(c & 0xFF, 240);
  EXPECT_LT((c >> 8) & 0xFF, 16);
  EXPECT_LT((c >> 16) & 0xFF, 16);

  // Five frames over the limit, and only 2 x 2 pixels each, so that the count alone stops the
  // import. The first import left no message, so the single one checked below belongs to this
  // movie.
  ASSERT_EQ(testsupport::RunTool("ffmpeg -v error -f lavfi -i color=c=blue:size=2x2:rate=100 -frames:v 2005 -c:v "
                                 "rawvideo -pix_fmt bgr24 -y " + long_).status, 0);
  files_.push_back(long_);
  ExecPixelEditorWord("NEWBYAVI");
  EXPECT_EQ(PixEd.coll->frameCount, kPixelMaxFrames);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("the first 2000 were imported"), std::string::npos) << messages_[0];
}

// In the configuration's language.
TEST_F(PixelCommands, AFileThatIsNoMovieIsReportedAndChangesNothing) {
  const std::string bad = dir_.write("bad.avi", "RIFF not really a movie");
  for (const bool bulgarian : {false, true}) {
    messages_.clear();
    // Queued anew in each round, because the file dialog removes a name when it gives it.
    files_.push_back(bad);
    SetConfigurationMainMenu(bulgarian ? "KvMainBG.mnu" : "KvMain.mnu");
    ExecPixelEditorWord("NEWBYAVI");
    SetConfigurationMainMenu("");
    ASSERT_EQ(messages_.size(), 1u);
    const std::string said = bulgarian ? platform::Utf8ToCp1251("филмът не може да се прочете: ") : "cannot read the movie ";
    EXPECT_EQ(messages_[0].substr(0, said.size()), said) << platform::Cp1251ToUtf8(messages_[0]);
    EXPECT_NE(messages_[0].find("bad.avi"), std::string::npos) << messages_[0];
    // The reason in the same language, not the movie tool's English.
    const std::string why = bulgarian ? platform::Utf8ToCp1251("файлът е повреден или не е филм")
                                      : "the file is damaged or is not a movie";
    EXPECT_NE(messages_[0].find(why), std::string::npos) << platform::Cp1251ToUtf8(messages_[0]);
    EXPECT_EQ(PixEd.pic.picture->width, 64) << "the picture stays";
  }
}

TEST_F(PixelCommands, TheTraceWritesTheOutlineToATextFileAndMarksIt) {
  const std::string savedWorkDir = WorkDir;
  // The trace writes textoutput.txt into the working folder, so that is pointed at the test's own
  // folder for the time of the press.
  WorkDir = dir_.path();
  DrawBMFastRect(*PixEd.pic.picture, 10, 10, 13, 12, kGreen, true);
  SelectPixelTool(kPixelTrace);
  PixelMouseDown(11, 11, 1);
  PixelMouseUp(11, 11);
  WorkDir = savedWorkDir;
  const std::string text = dir_.read("textoutput.txt");
  // The walk begins on the edge above the press: from (11, 11) up to (11, 10), the last green
  // pixel. rfind with position 0 tests only the start of the text.
  EXPECT_EQ(text.rfind("11 10\r\n", 0), 0u) << text;
  // The line break in front makes each corner match a whole line, so that "10 10" is not found
  // inside a longer number such as "110 10".
  for (const char* corner : {"\n10 10\r\n", "\n13 10\r\n", "\n13 12\r\n", "\n10 12\r\n"})
    EXPECT_NE(text.find(corner), std::string::npos) << corner;
  EXPECT_EQ(Pixel(13, 12), kRed) << "the outline in the button's colour";
  EXPECT_EQ(Pixel(11, 11), kGreen) << "the inside stays";
  EXPECT_TRUE(PixEd.undo) << "the press took an undo copy";
}

TEST_F(PixelCommands, TheTraceFollowsAnOutlineLongerThanSixteenThousandStepsRoundToItsStart) {
  // A comb: a back of 200 pixels and a hundred teeth a pixel wide and 100 long, walked
  // down and up each tooth, some 20,000 steps.
  BMFast b;
  // Teeth stand at x = 10, 12 and so on to 208, which is 100 of them. Each is walked 100 pixels
  // down and 100 up, giving the 20,000 steps. The white columns between them keep neighbouring
  // teeth apart.
  InitBMFast(b, 240, 130, 3);
  FillBMFastRect(b, 0, 0, 239, 129, 0xFFFFFF);
  DrawBMFastHLine(b, 10, 209, 10, kGreen);
  for (int32_t x = 10; x <= 208; x += 2) DrawBMFastLine(b, x, 10, x, 110, kGreen);
  const std::string file = dir_.file("COMB.BMP");
  SaveBMFastBmp(b, file);
  files_.push_back(file);
  ExecPixelEditorWord("NEWBYBMP");
  ASSERT_TRUE(messages_.empty()) << messages_.front();
  ASSERT_EQ(PixEd.pic.picture->width, 240);
  const std::string savedWorkDir = WorkDir;
  WorkDir = dir_.path();
  SelectPixelTool(kPixelTrace);
  // The press has to hit a tooth and not a gap: x = 100 is even and y = 50 lies between the back
  // at 10 and the tips at 110.
  PixelMouseDown(100, 50, 1);
  PixelMouseUp(100, 50);
  WorkDir = savedWorkDir;
  const std::string text = dir_.read("textoutput.txt");
  const size_t lines = size_t(std::count(text.begin(), text.end(), '\n'));
  EXPECT_GT(lines, 16001u);
  const std::string first = text.substr(0, text.find('\n') + 1);
  // The last line must repeat the first. The line break put before it makes sure that a whole line
  // is compared and not the tail of a longer one.
  EXPECT_TRUE(text.ends_with("\n" + first)) << "the walk came back to where it began";
  EXPECT_EQ(Pixel(208, 109), kRed) << "the last tooth's tip is on the outline";
  EXPECT_EQ(Pixel(10, 109), kRed) << "and the first one's";
}

TEST_F(PixelCommands, ABmpStartsACollectionAndIsWrittenIntoTheBand) {
  BMFast b;
  // Made with 4 bytes a pixel, while the collection started from its file is expected to have 3.
  InitBMFast(b, 6, 4, 4);
  SetBMFastPixel(b, 1, 1, kRed);
  SetBMFastPixel(b, 5, 3, kGreen);
  const std::string file = dir_.file("P.BMP");
  SaveBMFastBmp(b, file);
  files_.push_back(file);
  ExecPixelEditorWord("NEWBYBMP");
  ASSERT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_EQ(PixEd.pic.picture->width, 6);
  EXPECT_EQ(PixEd.pic.picture->height, 4);
  EXPECT_EQ(PixEd.pic.picture->bytesPerPixel, 3);
  EXPECT_EQ(PixEd.pic.zoom, 1);
  EXPECT_EQ(Pixel(1, 1), kRed);
  EXPECT_EQ(PixEd.coll->modified, 1) << "the picture was stored into the frame";

  ReplacePixelPicture(20, 10, 4, "target");
  PixEd.pic.zoom = 1;
  files_.push_back(file);
  // The picture's corner goes to the band's corner (10, 5), so its pixel (1, 1) lands on (11, 6)
  // and (5, 3) on (15, 8). The band is exactly the picture's size, 6 x 4.
  Band(10, 5, 15, 8, 10);  // import a BMP at the band's corner
  EXPECT_EQ(Pixel(11, 6), kRed);
  EXPECT_EQ(Pixel(15, 8), kGreen);
  EXPECT_EQ(Pixel(1, 1), 0) << "the menu's whole-picture block is not used by the band";
}

// A picture of odd width, made by ImageMagick, goes out as wide as it came in.
TEST_F(PixelCommands, AnOddWidthSurvivesImportAndExport) {
  if (testsupport::ToolOutput("command -v convert >/dev/null && echo yes") != "yes\n") GTEST_SKIP() << "no ImageMagick";
  // A row of 41 pixels at 3 bytes is 123 bytes, which a BMP file pads to 124. An odd width
  // therefore shows whether the padding is handled on the way in and on the way out.
  const std::string in = dir_.file("ODD.BMP"), out = dir_.file("BACK.BMP");
  ASSERT_EQ(testsupport::ToolOutput("convert -size 41x7 gradient:red-blue -type TrueColor BMP3:" + in + " && echo ok"),
            "ok\n");
  files_.push_back(in);
  ExecPixelEditorWord("NEWBYBMP");
  ASSERT_TRUE(messages_.empty()) << messages_.front();
  files_.push_back(out);
  ExecPixelEditorWord("EXPORTBMP");
  EXPECT_EQ(testsupport::ToolOutput("identify -format '%w %h' " + out), "41 7");
  // AE is the number of pixels that differ, so "0" means an exact copy. The tool prints it to the
  // error stream, which is why that is joined to the output.
  EXPECT_EQ(testsupport::ToolOutput("compare -metric AE " + in + " " + out + " null: 2>&1"), "0");
}

TEST_F(PixelCommands, LoadingAMissingFileAndAMovieTooBigAreReported) {
  std::vector<std::string> shown;
  // The hook refers to the local list shown, so it is cleared at the end of the test; TearDown
  // does not do it.
  ErrorWindowHook = [&shown](const ErrorWindowContent& c) {
    for (const auto& l : c.memoLines) shown.push_back(l);
  };
  files_.push_back(dir_.file("NONE.VPE"));
  ExecPixelEditorWord("LOAD");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("NONE.VPE"), std::string::npos) << shown[0];
  EXPECT_EQ(PixEd.pic.picture->width, 64);

  int shows = 0;
  PixelEditorWindow.showMovie = [&shows](PixCollObj&) { ++shows; };
  ExecPixelEditorWord("MOVIE");
  EXPECT_EQ(shows, 0) << "one frame is no movie";
  ExecPixelEditorWord("ADDPIC");
  ExecPixelEditorWord("MOVIE");
  EXPECT_EQ(shows, 1);
  ReplacePixelPicture(502, 10, 3, "wide");
  // The second frame is needed here: with one frame the movie would be refused for that reason,
  // and the width of 502 would not be what is tested.
  ExecPixelEditorWord("ADDPIC");
  ExecPixelEditorWord("MOVIE");
  EXPECT_EQ(shows, 1);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], "cannot show as movie, it is too big");
  ErrorWindowHook = nullptr;
}

// A Save as whose write fails is captioned by what failed, never by a code, and names the
// file and the system's reason, in the configuration's language; the collection stays
// unsaved and no file is left under its name.
TEST_F(PixelCommands, AFailedSaveAsIsCaptionedByWhatFailedWithTheFileAndTheReason) {
  std::vector<ErrorWindowContent> shown;
  ErrorWindowHook = [&shown](const ErrorWindowContent& c) { shown.push_back(c); };
  platform::SetReasonTextReader(&SystemReasonMessage);
  // Adding a frame marks the collection as changed. A failed save must leave the mark at 1, which
  // each case checks again.
  ExecPixelEditorWord("ADDPIC");
  ASSERT_EQ(PixEd.coll->modified, 1);
  const struct {
    int err;
    bool bulgarian;
    const char* caption;  // UTF-8
    const char* reason;
  } cases[] = {
      {EFBIG, false, "Cannot write file", "File too large"},
      {ENOSPC, false, "Cannot write file", "No space left on device"},
      {EFBIG, true, "Файлът не може да се запише", "Файлът е твърде голям"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    shown.clear();
    // The error window takes its language from this file name and not from the main menu that the
    // import tests set; an empty name gives English.
    ErrorMessageFileName = c.bulgarian ? testsupport::BinDir() + "/KvErrorMessagesBG.bsf" : std::string();
    files_.push_back(dir_.file("P.VPE"));
    // Armed after the file name is queued and disarmed straight after the command, so that the
    // fault meets the save and not the checks below.
    platform::ArmFault(1, c.err);
    ExecPixelEditorWord("SAVEAS");
    platform::ArmFault(0, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(platform::Cp1251ToUtf8(shown[0].formCaption), c.caption);
    EXPECT_EQ(shown[0].memoLines,
              (std::vector<std::string>{dir_.file("P.VPE") + " (" + platform::Utf8ToCp1251(c.reason) + ")"}));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("P.VPE")));
    EXPECT_EQ(PixEd.coll->modified, 1);
  }
  ErrorMessageFileName.clear();
  platform::SetReasonTextReader(nullptr);
  ErrorWindowHook = nullptr;
}

TEST_F(PixelCommands, TheSoundLinkLivesInTheName) {
  std::string shown = "unset";
  // The hook receives the present sound file in its argument and hands the new one back through
  // it. Starting shown at "unset" proves that the hook was called and really got an empty name.
  PixelEditorWindow.askSoundFile = [&shown](std::string& file) {
    shown = file;
    file = "DING.WAV";
    return true;
  };
  PixEd.coll->name = "ab";
  PixelSoundLink();
  EXPECT_EQ(shown, "") << "a name shorter than three characters has no sound";
  // The link replaces the whole name, "ab" included, with "$$" and the file. The second call takes
  // the two signs off again and offers "DING.WAV".
  EXPECT_EQ(PixEd.coll->name, "$$DING.WAV");
  PixelSoundLink();
  EXPECT_EQ(shown, "DING.WAV");
}

}  // namespace
}  // namespace kvtest
