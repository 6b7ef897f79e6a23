#include "platform/graphics/PngScaledDecoder.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BoxFilter.h"
#include "platform/graphics/ImageDecoder.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>

namespace morvelt {

struct PngScaledDecoder::Png {
    png_structp read = nullptr;
    png_infop info = nullptr;
};

namespace {

// libpng's errors end the read through the jump buffer set by write(); warnings are dropped.
void onError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

} // namespace

struct PngScaledDecoder::Callbacks {
    static void info(png_structp png, png_infop);
    static void row(png_structp png, png_bytep data, png_uint_32 rowNumber, int pass);
    static void end(png_structp png, png_infop);
};

PngScaledDecoder::PngScaledDecoder(int64_t boxWidth, int64_t boxHeight) :
    boxWidth_(std::max<int64_t>(1, boxWidth)),
    boxHeight_(std::max<int64_t>(1, boxHeight)),
    png_(std::make_unique<Png>())
{
    png_->read = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
    if (png_->read) png_->info = png_create_info_struct(png_->read);
    if (!png_->info) {
        failed_ = true;
        return;
    }
    png_set_progressive_read_fn(png_->read, this, &Callbacks::info, &Callbacks::row, &Callbacks::end);
}

PngScaledDecoder::~PngScaledDecoder()
{
    if (png_->read) png_destroy_read_struct(&png_->read, png_->info ? &png_->info : nullptr, nullptr);
}

bool PngScaledDecoder::write(const char* data, size_t n)
{
    if (failed_) return false;
    if (n == 0 || ended_) return true;
    // Only plain values live in this frame and in the callbacks, so a jump back here skips no destructor.
    if (setjmp(png_jmpbuf(png_->read))) {
        failed_ = true;
        return false;
    }
    png_process_data(png_->read, png_->info, reinterpret_cast<png_bytep>(const_cast<char*>(data)), n);
    return !failed_;
}

std::shared_ptr<Bitmap> PngScaledDecoder::finish()
{
    if (failed_ || !ended_) return nullptr;
    return bitmap_;
}

void PngScaledDecoder::Callbacks::info(png_structp png, png_infop)
{
    auto* self = static_cast<PngScaledDecoder*>(png_get_progressive_ptr(png));
    png_infop info = self->png_->info;
    self->width_ = png_get_image_width(png, info);
    self->height_ = png_get_image_height(png, info);
    const int64_t pixels = self->width_ * self->height_;
    if (self->width_ <= 0 || self->height_ <= 0 || pixels > ImageDecoder::pixelBudget) {
        self->refusedForSize_ = true;
        png_error(png, "too large");
    }
    self->interlaced_ = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    // Every type as 8-bit RGBA: palettes and small greys expanded, transparency as alpha, 16 bits cut.
    const int type = png_get_color_type(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // No interlace handling: each pass's rows come as they are, holding only that pass's pixels.
    png_read_update_info(png, info);
    if (png_get_channels(png, info) != 4 || png_get_bit_depth(png, info) != 8) png_error(png, "unexpected layout");
    // No exception may cross libpng's frames: one (memory running out) becomes libpng's error.
    bool started = true;
    try {
        self->start();
    } catch (...) {
        started = false;
    }
    if (!started) png_error(png, "out of memory");
}

void PngScaledDecoder::start()
{
    filter_ = std::make_unique<BoxFilter>(width_, height_, boxWidth_, boxHeight_,
                                          interlaced_ ? BoxFilter::Order::AnyOrder : BoxFilter::Order::TopDown);
}

void PngScaledDecoder::Callbacks::row(png_structp png, png_bytep data, png_uint_32 rowNumber, int pass)
{
    auto* self = static_cast<PngScaledDecoder*>(png_get_progressive_ptr(png));
    if (!data) return;
    if (!self->interlaced_) {
        self->filter_->addRow(data, rowNumber, 0, 1, self->width_, BoxFilter::Alpha::Straight);
        return;
    }
    // The pass's rows and columns in the full picture (Adam7).
    const int64_t y = PNG_PASS_START_ROW(pass) + int64_t(rowNumber) * (int64_t(1) << PNG_PASS_ROW_SHIFT(pass));
    const int64_t first = PNG_PASS_START_COL(pass), step = int64_t(1) << PNG_PASS_COL_SHIFT(pass);
    const int64_t count = first < self->width_ ? (self->width_ - first + step - 1) / step : 0;
    if (y < self->height_) self->filter_->addRow(data, y, first, step, count, BoxFilter::Alpha::Straight);
}

void PngScaledDecoder::Callbacks::end(png_structp png, png_infop)
{
    auto* self = static_cast<PngScaledDecoder*>(png_get_progressive_ptr(png));
    self->bitmap_ = self->filter_->finish();
    self->ended_ = true;
}

} // namespace morvelt
