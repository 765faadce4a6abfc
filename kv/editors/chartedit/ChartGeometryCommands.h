#pragma once
// The chart editor's geometry commands, its tools for preparing drawings for cutting and
// engraving: the convex envelope and the diameter of the selection, contour lengths,
// straightening a run of nodes, joining contours, channels and outlines along contours,
// hatch lines inside figures, the silhouette of the white area around a point, placing
// objects along a path, adding nodes up to a count, flattening curves and finding the
// first sharp turn.
#include <cstdint>

namespace kv {

class TPolyObj;
struct TContObj;
struct KvChartObject;

// Copies of the contours an object is drawn with: a figure's own, a group's members', a
// vector text's frame, a channel's outline.
void CollectObjectContours(TPolyObj& figure, const KvChartObject& object);

void CreateConvexEnvelope();
void CreateDiameter();
// 1: the whole current contour or up to the current node; 2: between the first and the
// last picked node.
void ShowContourLength(int32_t kind);
void SelectedNodesToLine();
void JoinFigureContours();
void ContoursToChannels();
void ChannelOutlineContour();
void RasterInFigures();
void EnterSilhouetteMode();
// A click in silhouette mode at a point of the drawing box: the silhouette is added and
// the modes the command interrupted come back.
void SilhouetteClick(int32_t x, int32_t y);
void AddSilhouetteAt(int32_t x, int32_t y);
// 1 side one, 2 centred, 3 side two.
void FitToPath(int32_t mode);
void InsertNodesToCount();
void AllCurvesToLines();
void FindConflictPoints();
void FitCurveToSingleObject();

}  // namespace kv
