// Point and rectangle tests against rectangles, triangles and circles, in
// single precision (the geometry built-ins of the game group).
#pragma once

// (px, py) within x1..x2 and y1..y2, edges included; the rectangle is taken
// as given (not normalised).
bool Geometry_PointInRectangle(float px, float py, float x1, float y1, float x2, float y2);
// Barycentric (u, v) of the point from corner 1 along the edges to corners 3
// and 2: inside when u >= 0, v >= 0 and u + v < 1. A degenerate triangle
// holds nothing.
bool Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3);
// The distance from the point to (cx, cy) is at most r.
bool Geometry_PointInCircle(float px, float py, float cx, float cy, float r);

// 1 when the source rectangle lies wholly inside the destination (both
// normalised, edges included), 2 when they overlap otherwise (touching
// counts), 0 when apart.
int Geometry_RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                                  float dy2);
// The rectangle's four corners against the triangle: 1 all inside, 0 none,
// 2 otherwise.
int Geometry_RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2,
                                 float x3, float y3);
// 0 when the rectangle's point nearest to the centre lies farther than r, 1
// when all four corners lie within r, 2 otherwise.
int Geometry_RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float r);
