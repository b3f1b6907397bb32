// Pictures read through Qt's image reader: the image lists' own reader (used until the program
// installs the media engine's decoders, and by the controls alone) and the canvas's page
// background (a DVD menu page's picture, named by a project). The first byte of the input
// picks the file's extension, the rest is the file. A list's thumbnail is the list's size; the
// canvas loads the picture and paints it, fitted to its size. A reduced read is no larger than
// asked.
#include "FuzzApp.h"
#include "NamedScratchFile.h"

#include "controls/CtrlCanvas.h"
#include "controls/CtrlImgList.h"

#include <QImage>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const char* const kExtensions[] = {"png", "jpg", "gif", "bmp", "ico", "ppm", "xpm", "xbm"};

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzApp::Get();
    if (size < 1)
        return 0;
    const char* ext = kExtensions[data[0] % (sizeof kExtensions / sizeof *kExtensions)];
    const NamedScratchFile file("qtpic", ext, data + 1, size - 1);
    if (file.Path().isEmpty())
        return 0;

    CCtrlImgList::SetDefaultDecoder({});
    CCtrlImgList list;
    list.Create(96, 72, 0xFF202020u);
    const QImage thumb = list.DecodeThumb(file.Path());
    if (!thumb.isNull() && thumb.size() != QSize(96, 72))
        Fail("a thumbnail not of the list's size");
    // Reduced to the size asked, whatever the file tells of its size.
    const QImage small = CCtrlImgList::ReadWithQt(file.Path(), QSize(48, 48));
    if (small.width() > 48 || small.height() > 48)
        Fail("a reduced read larger than asked");

    CCtrlCanvas canvas;
    canvas.resize(400, 300);
    canvas.LoadPicture(file.Path());
    (void)canvas.grab();
    return 0;
}
