/*
 * Point and rectangle containment tests. The point tests answer yes or no, and the rectangle tests
 * return 0, 1 or 2 from corner or bound comparisons.
 */
#include "Base/Geometry.h"

#include <cmath>

namespace {

float Distance(float x1, float y1, float x2, float y2)
{
    float dx = x2 - x1, dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy);
}

// Swaps the pair so that *lo <= *hi.
void Order(float* lo, float* hi)
{
    if (*hi < *lo) {
        float t = *lo;
        *lo = *hi;
        *hi = t;
    }
}

}  // namespace

bool Geometry_PointInRectangle(float px, float py, float x1, float y1, float x2, float y2)
{
    return x1 <= px && px <= x2 && y1 <= py && py <= y2;
}

// For the triangle (0,0), (1,0), (0,1) and the point (0.25, 0.25): d00 = d11 = 1, d01 = 0, d02 =
// d12 = 0.25, so u = v = 0.25 and the point is inside.
bool Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3)
{
    float e0x = x3 - x1, e0y = y3 - y1;
    float e1x = x2 - x1, e1y = y2 - y1;
    float qx = px - x1, qy = py - y1;
    float d00 = e0x * e0x + e0y * e0y;
    float d01 = e0x * e1x + e0y * e1y;
    float d02 = e0x * qx + e0y * qy;
    float d11 = e1x * e1x + e1y * e1y;
    float d12 = e1x * qx + e1y * qy;
    float denominator = d00 * d11 - d01 * d01;
    // The determinant is zero when the corners are collinear or coincide.
    if (denominator == 0) return false;
    float u = (d11 * d02 - d01 * d12) / denominator;
    float v = (d00 * d12 - d01 * d02) / denominator;
    return u >= 0 && v >= 0 && u + v < 1;
}

bool Geometry_PointInCircle(float px, float py, float cx, float cy, float r)
{
    return Distance(px, py, cx, cy) <= r;
}

int Geometry_RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                                  float dy2)
{
    // The corners may come in either order. Normalising lets the bounds comparisons below assume
    // x1 <= x2 and y1 <= y2.
    Order(&sx1, &sx2);
    Order(&sy1, &sy2);
    Order(&dx1, &dx2);
    Order(&dy1, &dy2);
    // For example, 2..3 within 0..10 on both axes gives 1.
    if (sx1 >= dx1 && sx2 <= dx2 && sy1 >= dy1 && sy2 <= dy2) return 1;
    // The intervals overlap on both axes. Shared edges pass because the comparisons include
    // equality.
    if (sx1 <= dx2 && sx2 >= dx1 && sy1 <= dy2 && sy2 >= dy1) return 2;
    return 0;
}

int Geometry_RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2,
                                 float x3, float y3)
{
    // Each bool adds as 0 or 1, counting the corners inside.
    int inside = Geometry_PointInTriangle(sx1, sy1, x1, y1, x2, y2, x3, y3) +
                 Geometry_PointInTriangle(sx2, sy1, x1, y1, x2, y2, x3, y3) +
                 Geometry_PointInTriangle(sx2, sy2, x1, y1, x2, y2, x3, y3) +
                 Geometry_PointInTriangle(sx1, sy2, x1, y1, x2, y2, x3, y3);
    return inside == 4 ? 1 : inside == 0 ? 0 : 2;
}

int Geometry_RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float r)
{
    // The centre clamped into the rectangle as given.
    float nx = cx < sx1 ? sx1 : cx > sx2 ? sx2 : cx;
    float ny = cy < sy1 ? sy1 : cy > sy2 ? sy2 : cy;
    // With sx1 = 0, sx2 = 10 and cx = 15, nx is 10, so the distance checked here is from the
    // centre to the nearest rectangle point.
    if (Distance(nx, ny, cx, cy) > r) return 0;
    bool all = Distance(sx1, sy1, cx, cy) <= r && Distance(sx2, sy1, cx, cy) <= r && Distance(sx2, sy2, cx, cy) <= r &&
               Distance(sx1, sy2, cx, cy) <= r;
    return all ? 1 : 2;
}
