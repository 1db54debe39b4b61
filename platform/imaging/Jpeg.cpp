#include "platform/imaging/Jpeg.h"

#include "platform/files/RegularFile.h"
#include "platform/files/SaveFile.h"
#include "platform/imaging/ImageLimits.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace platform {
namespace {

// libjpeg reports fatal errors through error_exit, which must not return: jump back to the
// caller's setjmp instead. Only plain data lives in the frames between setjmp and longjmp.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void OnJpegError(j_common_ptr info)
{
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(err->jump, 1);
}

void IgnoreJpegMessage(j_common_ptr, int) {}

// Decodes into *out; returns false on any libjpeg error. *out is owned by the caller so that the
// jump never skips a destructor. *claimed receives the size the header gives.
bool DecodeInto(const unsigned char* bytes, unsigned long size, QImage* out, QSize* claimed)
{
    jpeg_decompress_struct info;
    ErrorManager err;
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnJpegError;
    err.pub.emit_message = IgnoreJpegMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, size);
    jpeg_read_header(&info, TRUE);
    *claimed = QSize(int(std::min<JDIMENSION>(info.image_width, 1 << 30)),
                     int(std::min<JDIMENSION>(info.image_height, 1 << 30)));
    if (!FitsImageLimit(*claimed)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    if (info.output_width == 0 || info.output_height == 0 || info.output_components != 4) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    *out = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    if (out->isNull()) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out->scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
        if (cmyk) {
            // Adobe writes CMYK inverted; each pixel becomes opaque RGB in place.
            auto* px = reinterpret_cast<QRgb*>(row);
            for (unsigned x = 0; x < info.output_width; ++x) {
                const unsigned char* p = row + x * 4;
                const int c = p[0], m = p[1], y = p[2], k = p[3];
                px[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

struct EncodeBuffer {
    unsigned char* data = nullptr;
    unsigned long size = 0;
};

bool EncodeInto(const QImage& rgb32, int quality, EncodeBuffer* buffer)
{
    jpeg_compress_struct info;
    ErrorManager err;
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnJpegError;
    err.pub.emit_message = IgnoreJpegMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer->data, &buffer->size);
    info.image_width = JDIMENSION(rgb32.width());
    info.image_height = JDIMENSION(rgb32.height());
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, qBound(1, quality, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uchar*>(rgb32.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

bool LooksLikeJpeg(const QByteArray& data)
{
    return data.size() >= 3 && uchar(data[0]) == 0xFF && uchar(data[1]) == 0xD8 && uchar(data[2]) == 0xFF;
}

// A JPEG picture, or null; claimed: the size its header gives (empty when it has none).
QImage DecodeJpegClaiming(const QByteArray& data, QSize& claimed)
{
    QImage image;
    claimed = QSize();
    if (data.isEmpty() || !DecodeInto(reinterpret_cast<const unsigned char*>(data.constData()),
                                      static_cast<unsigned long>(data.size()), &image, &claimed))
        return QImage();
    return image;
}

// Any other picture through Qt's readers: a size past the limit is not read at all (Qt's reader
// would refuse it only with a line on standard error that names no file).
QImage DecodeOtherClaiming(const QByteArray& data, QSize& claimed)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    claimed = reader.size();
    if (claimed.isValid() && !FitsImageLimit(claimed))
        return QImage();
    return reader.read();
}

}  // namespace

QImage DecodeJpeg(const QByteArray& data)
{
    QSize claimed;
    return DecodeJpegClaiming(data, claimed);
}

QImage ReadJpeg(const QString& fileName)
{
    QByteArray data;
    if (!ReadRegularFile(fileName, kMaxPictureFileBytes, data))
        return QImage();
    return DecodeJpeg(data);
}

QByteArray EncodeJpeg(const QImage& image, int quality)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return QByteArray();
    // JPEG has no alpha: a translucent picture is flattened onto black, as a 24-bit bitmap would be.
    const QImage rgb32 = image.convertToFormat(QImage::Format_RGB32);
    EncodeBuffer buffer;
    const bool ok = EncodeInto(rgb32, quality, &buffer);
    QByteArray result;
    if (ok && buffer.data)
        result = QByteArray(reinterpret_cast<const char*>(buffer.data), qsizetype(buffer.size));
    std::free(buffer.data);
    return result;
}

bool WriteJpeg(const QImage& image, const QString& fileName, int quality)
{
    const QByteArray bytes = EncodeJpeg(image, quality);
    // A picture cut short by a full disk would still open as a picture: it is written whole
    // beside the file and only then takes its place.
    return !bytes.isEmpty() && SaveFile(fileName, bytes);
}

QImage LoadPicture(const QString& fileName, QString* error)
{
    QByteArray data;
    if (!ReadRegularFile(fileName, kMaxPictureFileBytes, data, error))
        return QImage();
    QSize claimed;
    QImage image = LooksLikeJpeg(data) ? DecodeJpegClaiming(data, claimed) : DecodeOtherClaiming(data, claimed);
    if (image.isNull() && error)
        *error = claimed.isValid() && !FitsImageLimit(claimed) ? TooLargeToDecode(claimed)
                                                                : QStringLiteral("not a picture that can be read");
    return image;
}

}  // namespace platform
