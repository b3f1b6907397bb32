#pragma once
// The geometry of the crop view: a crop rectangle in pixels of the shown picture (right and
// bottom outside it), turned into fractions of the picture and back, held to an aspect,
// moved and resized by its corner handles without leaving the picture.
namespace cropgeom {

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// The crop as fractions of the picture: centre offsets from the picture's centre, width and
// height. (0, 0, 1, 1) is the whole picture.
struct Fractions {
    double cx = 0.0;
    double cy = 0.0;
    double width = 1.0;
    double height = 1.0;
};

// Size of a picture of pw x ph fitted into w x h: scaled to fit keeping its aspect, else
// the whole rectangle. Empty for a picture or rectangle without size.
void FitSize(int pw, int ph, int w, int h, bool keepAspect, int* fw, int* fh);

// The rectangle as fractions of a picture of w x h; the whole picture while its size is
// unknown.
Fractions ToFractions(const Rect& r, int w, int h);
// The rectangle of the fractions in a picture of w x h.
Rect FromFractions(const Fractions& f, int w, int h);

// A picture shown turned: mirrored left to right first when asked, then turned by quarter
// turns clockwise (the rendering's order). The crop of the picture as stored, as fractions of
// the picture as shown, and back; exact, so that a crop passed both ways comes back as it was.
Fractions ToShown(const Fractions& f, int quarterTurns, bool mirrored);
Fractions FromShown(const Fractions& f, int quarterTurns, bool mirrored);

// Shrinks the rectangle about its centre to the aspect (width / height); unchanged for an
// aspect of 0 or less.
Rect ShrinkToAspect(const Rect& r, double aspect);

// Moves the rectangle by (dx, dy), pushed back inside w x h.
Rect MoveBy(const Rect& r, int dx, int dy, int w, int h);

// Corner handles: 1 top-left, 2 top-right, 3 bottom-right, 4 bottom-left.
constexpr int kHandleSize = 8;
// Drags a handle by (dx, dy): the sides it moves follow, never nearer than the minimum to
// the opposite sides, the aspect (when above 0) restored, and the rectangle clamped to
// w x h. dx and dy become the corner's actual movement.
Rect DragHandle(const Rect& r, int handle, int* dx, int* dy, double aspect, int minWidth, int minHeight, int w,
                int h);
// 0 inside the rectangle, 1 to 4 on a handle's square, -1 outside.
int HitTest(const Rect& r, int x, int y);

} // namespace cropgeom
