#pragma once
#include <QImage>

namespace platform {

// The filters a picture can be resampled with.
enum class ResampleFilter { Triangle, Hermite, Bell, BSpline, Lanczos3, Mitchell };

// The filter's weight at distance x (in source pixels at scale 1) and the distance beyond which
// every weight is 0.
double FilterKernel(ResampleFilter filter, double x);
double FilterSupport(ResampleFilter filter);

// The picture resampled to width x height with the filter, in two separable passes. When the
// picture shrinks the kernel is widened by the scale so that every source pixel contributes.
// Translucent pictures are filtered premultiplied so colours of transparent pixels do not bleed.
// Gives ARGB32 premultiplied for pictures with alpha and RGB32 otherwise; null for an empty
// source or a size below 1.
QImage Resample(const QImage& source, int width, int height, ResampleFilter filter);

}  // namespace platform
