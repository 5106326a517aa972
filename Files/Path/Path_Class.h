// CPath: control points with speed factors (percent, 100 = the path speed
// itself), straight or smooth, open or closed, and the polyline it computes
// from them: every change rebuilds the computed points and their lengths
// along the polyline. Positions are fractions of the total length.
//
// Numbers are single precision throughout, as stored paths and the
// followers expect; lengths take the square root in double precision.
#pragma once

#include "Base/Types.h"

struct PathPoint {
    float x, y, speed;
};

struct PathComputedPoint {
    float x, y, speed;
    float length;  // along the polyline from the first computed point
};

constexpr int PATH_KIND_STRAIGHT = 0;
constexpr int PATH_KIND_SMOOTH = 1;
constexpr int PATH_PRECISION_MIN = 0;
constexpr int PATH_PRECISION_MAX = 8;
constexpr int PATH_PRECISION_DEFAULT = 4;
constexpr float PATH_SPEED_FULL = 100.0f;  // a point's factor at the path speed

class CPath {
public:
    CPath() = default;
    ~CPath();
    CPath(const CPath&) = delete;
    CPath& operator=(const CPath&) = delete;

    // Frees the points (count 0, length 0).
    void Clear();
    // The control points become a copy of n points (one recompute).
    void SetPoints(const PathPoint* source, int n);
    // Kind, closed flag, precision and a copy of source's control points.
    void Assign(const CPath* source);
    // Fills the path from a PATH record at offset record of the loaded game
    // file (precision as stored). False when the record does not fit.
    bool LoadFromChunk(u32 record);

    // 0 or 1; any other value stores 0.
    void SetKind(int value);
    void SetClosed(bool value);
    // Clamped to 0..8.
    void SetPrecision(int value);
    int GetKind() const { return kind; }
    bool GetClosed() const { return closed; }
    int GetPrecision() const { return precision; }
    int GetNumber() const { return count; }
    float GetLength() const { return length; }
    int GetComputedCount() const { return computedCount; }
    const PathComputedPoint& GetComputed(int index) const { return computed[index]; }

    // The control point; outside 0..count-1 a shared point (0, 0) speed 1.
    const PathPoint& GetPoint(int index) const;
    // The index of the new last point.
    int AddPoint(float x, float y, float speed);
    // Before point index (count appends); other indices do nothing.
    void InsertPoint(int index, float x, float y, float speed);
    // Outside 0..count-1 these do nothing.
    void ChangePoint(int index, float x, float y, float speed);
    void DeletePoint(int index);

    // The point at a fraction (clamped to 0..1) of the length, interpolated
    // between computed points; (0, 0) speed 100 without computed points.
    void GetPosition(float fraction, float* x, float* y, float* speed) const;
    float GetX(float fraction) const;
    float GetY(float fraction) const;
    float GetSpeed(float fraction) const;

    // Reverse order (nothing below two points).
    void Reverse();
    // Mirror (x), Flip (y), Rotate and Scale work about the centre of the
    // control points' bounding box.
    void Mirror();
    void Flip();
    void Shift(float dx, float dy);
    // Positive degrees turn anticlockwise on screen (y grows downwards).
    void Rotate(float degrees);
    void Scale(float xscale, float yscale);
    // other's control points after this path's (other may be this path).
    void Append(const CPath* other);

    // One line strip through samples every 4 pixels of length (farther
    // apart past 4,194,304 pixels: at most 1,048,576 samples), shifted by
    // (x, y) when absolute, else so that the start lies at (x, y).
    void Draw(bool absolute, float x, float y) const;

private:
    // GetPosition with the search of the computed points starting at
    // *from, an index no farther than the fraction's (0: from the first);
    // *from becomes the fraction's, for a next fraction no smaller.
    void PositionFrom(float fraction, int* from, float* x, float* y, float* speed) const;
    bool ReserveControl(int needed);
    bool AddComputed(float px, float py, float pspeed);
    void Subdivide(int depth, const PathPoint& p1, const PathPoint& p2, const PathPoint& p3);
    void Recompute();
    void BoxCentre(float* cx, float* cy) const;

    int controlCapacity = 0;
    PathPoint* points = nullptr;  // manager block
    int computedCapacity = 0;
    PathComputedPoint* computed = nullptr;  // manager block
    int count = 0;
    int kind = PATH_KIND_STRAIGHT;
    bool closed = true;
    int precision = PATH_PRECISION_DEFAULT;
    int computedCount = 0;
    float length = 0;
};
