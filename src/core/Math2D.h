/*
 * Plain value types for 2D positions, sizes and rectangles, generic over the coordinate type, with
 * memberwise equality and rectangle extent and hit tests.
 */
#pragma once
#include <cstdint>

namespace kiln {

// Integer and float points, sizes and rectangles shared by the device, video and GUI layers.
template <class T>
struct Pos2 {
    T x{}, y{};
    constexpr Pos2() = default;
    constexpr Pos2(T x_, T y_) : x(x_), y(y_) {}
    constexpr bool operator==(const Pos2&) const = default;
    // The T(...) casts keep brace initialization legal when small integer types promote to int in
    // the sum.
    constexpr Pos2 operator+(const Pos2& o) const { return {T(x + o.x), T(y + o.y)}; }
    constexpr Pos2 operator-(const Pos2& o) const { return {T(x - o.x), T(y - o.y)}; }
};
using Pos2i = Pos2<int32_t>;
using Pos2f = Pos2<float>;

template <class T>
struct Size2 {
    T width{}, height{};
    constexpr Size2() = default;
    constexpr Size2(T w, T h) : width(w), height(h) {}
    constexpr bool operator==(const Size2&) const = default;
};
using Size2i = Size2<int32_t>;
using Size2f = Size2<float>;

// Upper-left inclusive, lower-right exclusive.
template <class T>
struct Rect2 {
    Pos2<T> upperLeft, lowerRight;
    constexpr Rect2() = default;
    constexpr Rect2(T x1, T y1, T x2, T y2) : upperLeft(x1, y1), lowerRight(x2, y2) {}
    constexpr Rect2(Pos2<T> ul, Pos2<T> lr) : upperLeft(ul), lowerRight(lr) {}
    // Builds lowerRight from the size; e.g. upperLeft (2,3) with size (4,5) gives lowerRight
    // (6,8).
    constexpr Rect2(Pos2<T> ul, Size2<T> s) : upperLeft(ul), lowerRight(T(ul.x + s.width), T(ul.y + s.height)) {}
    constexpr bool operator==(const Rect2&) const = default;
    constexpr T getWidth() const { return lowerRight.x - upperLeft.x; }
    constexpr T getHeight() const { return lowerRight.y - upperLeft.y; }
    constexpr Size2<T> getSize() const { return {getWidth(), getHeight()}; }
    // Rectangles of zero width or zero height still count as valid.
    constexpr bool isValid() const { return lowerRight.x >= upperLeft.x && lowerRight.y >= upperLeft.y; }
    // Because lowerRight is exclusive, Rect2i(0,0,10,10) contains (9,9) but not (10,10).
    constexpr bool isPointInside(const Pos2<T>& p) const {
        return p.x >= upperLeft.x && p.x < lowerRight.x && p.y >= upperLeft.y && p.y < lowerRight.y;
    }
};
using Rect2i = Rect2<int32_t>;
using Rect2f = Rect2<float>;

} // namespace kiln
