/*
 * Opens the pixel editor and the print preview for the main window and puts back the view state
 * they disturb. The preview draws scene objects through a hook that lays them out for the page, so
 * they are laid out again for the window afterwards. An object's picture travels through a scratch
 * file: its pixels are written as a one-frame collection, edited there, and read back as a still
 * picture if the editor reports success.
 */
#include "kv/mainwindow/ui/MainPictureTools.h"

#include <algorithm>

#include "kv/chart/view/ChartView.h"
#include "kv/editors/chartedit/ChartPrinting.h"
#include "kv/editors/ui/ChartPrintDialogs.h"
#include "kv/editors/ui/PEditForm.h"
#include "kv/foundation/KeptChanges.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/PicType.h"
#include "kv/graphics/PixColl.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/mainwindow/behaviour/SceneDrawing.h"
#include "kv/mainwindow/objects/ObjectPicture.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "platform/Paths.h"
#include "platform/ScratchFolder.h"
#include "platform/qt/QtText.h"

namespace kv {

namespace {

// Scene objects on a printed page: laid out for the page's view, drawn into its bitmap.
void DrawSceneOnPage(BMFast& page) {
  if (!ObjectSet || ObjectSet->Count == 0) return;
  LayoutAllObjects(*ObjectSet);
  DrawSceneObjects(*ObjectSet, page);
  // Playing movies live in the animation frames; on paper they show their current frame.
  for (int32_t i = 1; i <= ObjectSet->Count; ++i) {
    TKvObject& o = *ObjectSet->At(i);
    if (!DrawnIntoBackground(o)) DrawMovieFrame(*ObjectSet, o, page);
  }
}

// The pixels the object shows: its still image, or the frame of the loaded movie.
const BMFast* ObjectPixels(TKvObjSet& set, TKvObject& o, int32_t& transparent) {
  // The picture must exist; EditObjectPixels checks that first. The returned pixels still belong
  // to the object's picture or the movie, so they must not be freed or kept past a change of
  // either.
  TObjectPicture& p = *o.Picture;
  if (p.Kind == kPictureStill && p.Still) {
    transparent = p.Still->Colour;
    return &p.Still->Image;
  }
  if (p.Kind == kPictureMovieFrame && p.MovieRef && p.MovieRef->Index >= 0 &&
      p.MovieRef->Index < int32_t(set.Movies.size())) {
    TTranspMovie& m = *set.Movies[size_t(p.MovieRef->Index)];
    transparent = m.Colour;
    if (m.Images.frameCount < 1 || !m.Images.frameView) return nullptr;
    // The frame number is brought into the movie's range: with 4 frames, 0 selects the first and 9
    // the last.
    SelectPicCollectionFrame(m.Images, std::clamp(p.Frame, 1, m.Images.frameCount));
    return m.Images.frameView.get();
  }
  return nullptr;
}

}  // namespace

void RunMainPixelEditor(const std::string& file) {
  ChartViewState view;
  SaveChartView(view);
  RunPixelEditor(file, false);
  RestoreChartView(view);
}

void RunMainPrintPreview() {
  PreviewOrientation = MainOptions.printSetting2;
  PreviewCanvasKind = MainOptions.ve.canvasKind;
  SetPageFrame(PreviewOrientation);
  PrintSceneObjectsFlag = 1;
  PrintSceneObjectsHook = DrawSceneOnPage;
  bool ok = false;
  RunPrintPreview(ok);
  PrintSceneObjectsFlag = 0;
  // DrawSceneOnPage left the objects laid out for the page, so their places in the window are
  // computed again.
  if (ObjectSet) LayoutAllObjects(*ObjectSet);
}

bool EditObjectPixels(TKvObjSet& set, TKvObject& o) {
  if (!o.Picture || !o.Picture->HasBody()) return false;
  // SetObjectPicture installs a new picture, so the scale is kept here and put back after it.
  const double scale = o.Picture->Scale;
  int32_t transparent = -1;
  const BMFast* pixels = ObjectPixels(set, o, transparent);
  if (!pixels || pixels->width < 1 || pixels->height < 1) return false;
  const platform::ScratchFolder scratch;
  if (!scratch.Valid()) return false;
  const std::string file = scratch.File("TEMPOBJECTPIC___.VPE");
  {
    // Building the collection changes the shared picture view settings and grid marks. Both are
    // put back before the editor opens.
    PicViewSettings outer;
    GetPicViewSettings(outer);
    CreatePicGridMarks(pixels->height, pixels->width);
    PixCollObj coll;
    InitPicCollection(coll, pixels->width, pixels->height, pixels->bytesPerPixel);
    AttachPicCollectionView(coll);
    InsertPicCollectionFrame(coll, 0);
    SelectPicCollectionFrame(coll, 1);
    CopyBMFastPixels(*coll.frameView, *pixels);
    SavePicCollection(coll, file);
    DonePicCollection(coll);
    FreePicGridMarks();
    SetPicViewSettings(outer);
  }
  ChartViewState view;
  SaveChartView(view);
  const KeptChangesName kept("object picture.VPE");
  const bool ok = RunPixelEditor(file, true);
  RestoreChartView(view);
  if (!ok || !platform::FileExists(file)) return false;
  if (!SetObjectPicture(o, kPictureStill, file, transparent, 0)) return false;
  o.Picture->Scale = scale;
  return true;
}

}  // namespace kv
