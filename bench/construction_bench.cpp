// Google Benchmark of the launcher's own start-up work: loading the three artworks carried in
// the program as its forms do (all three stored decoded), building the real main window TForm1
// from its stored definition, and painting the banner. For comparison, the banner's JPEG and the
// icon's container decoded as the program did before it carried them decoded.
//
// The window's creation handler is the launcher's system gate, so this program must run where
// /etc/tulmar_version exists: bench/run.sh runs it in a private mount namespace that has one.
// The native-window case needs an X display; without one it is left out.
#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "form_loader.h"
#include "icon_file.h"
#include "image.h"
#include "picture_file.h"
#include "picture_resource.h"
#include "unit1.h"

namespace {

// The marker file that the window's creation handler looks for.
constexpr const char* kSystemMarker = "/etc/tulmar_version";
// The banner's and the icon's source files, which the build decodes into their resources.
constexpr const char* kBannerJpeg = BENCH_ARTWORK_DIR "/banner.jpg";
constexpr const char* kIconContainer = BENCH_ARTWORK_DIR "/icon.ico";
// The artwork as the program carries it among its resources.
constexpr const char* kBanner = "/artwork/banner.pixdata";
constexpr const char* kIcon = "/artwork/icon.pixdata";
constexpr const char* kGlyph = "/artwork/glyph.pixdata";
constexpr int kDesignPPI = 96;
constexpr int kScaledPPI = 144;
// The client area that the paint cases draw into and the banner's box in it, at design size.
constexpr int kClientWidth = 420;
constexpr int kClientHeight = 240;
constexpr int kBannerLeft = 10;
constexpr int kBannerTop = 10;
constexpr int kBannerWidth = 400;
constexpr int kBannerHeight = 150;

// One resource's bytes, held for the whole run.
struct Artwork {
  explicit Artwork(const char* path)
      : bytes(g_resources_lookup_data(path, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)) {
    if (!bytes) {
      std::fprintf(stderr, "construction_bench: resource %s is missing\n", path);
      std::exit(1);
    }
    data = g_bytes_get_data(bytes.get(), &size);
  }
  BytesPtr bytes;
  const void* data = nullptr;
  gsize size = 0;
};

const Artwork& Banner() {
  static const Artwork artwork(kBanner);
  return artwork;
}
const Artwork& Icon() {
  static const Artwork artwork(kIcon);
  return artwork;
}
const Artwork& Glyph() {
  static const Artwork artwork(kGlyph);
  return artwork;
}

bool has_display = false;

// Each artwork taken as a form takes it: from the resource's bytes, as the definition names it.
void BM_DecodeBanner(benchmark::State& state) {
  const Artwork& banner = Banner();
  for (auto _ : state) {
    benchmark::DoNotOptimize(LoadPicture(banner.bytes.get(), PictureKind::Picture));
  }
}
BENCHMARK(BM_DecodeBanner)->Unit(benchmark::kMicrosecond);

// A source file of the artwork decoded as the program did at start-up before the build decoded
// it: what carrying it decoded saves. The banner's JPEG by GdkPixbuf's loader, the icon's
// container (a PNG inside) by the icon decoder.
using SourceDecoder = RefPtr<GdkPixbuf> (*)(const void* data, std::size_t size);
void BM_DecodeSource(benchmark::State& state, const char* path, SourceDecoder decode) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> source{std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>()};
  if (source.empty()) {
    state.SkipWithError("cannot read the source file");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(decode(source.data(), source.size()));
}
BENCHMARK_CAPTURE(BM_DecodeSource, BannerJpeg, kBannerJpeg, DecodePicture)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodeSource, IconContainer, kIconContainer, DecodeIcon)
    ->Unit(benchmark::kMicrosecond);

void BM_DecodeIcon(benchmark::State& state) {
  const Artwork& icon = Icon();
  for (auto _ : state) {
    benchmark::DoNotOptimize(LoadPicture(icon.bytes.get(), PictureKind::Icon));
  }
}
BENCHMARK(BM_DecodeIcon)->Unit(benchmark::kMicrosecond);

void BM_DecodeGlyph(benchmark::State& state) {
  const Artwork& glyph = Glyph();
  for (auto _ : state) {
    benchmark::DoNotOptimize(LoadPicture(glyph.bytes.get(), PictureKind::Picture));
  }
}
BENCHMARK(BM_DecodeGlyph)->Unit(benchmark::kMicrosecond);

void BM_DecodeAllThree(benchmark::State& state) {
  const Artwork &banner = Banner(), &icon = Icon(), &glyph = Glyph();
  for (auto _ : state) {
    benchmark::DoNotOptimize(LoadPicture(banner.bytes.get(), PictureKind::Picture));
    benchmark::DoNotOptimize(LoadPicture(icon.bytes.get(), PictureKind::Icon));
    benchmark::DoNotOptimize(LoadPicture(glyph.bytes.get(), PictureKind::Picture));
  }
}
BENCHMARK(BM_DecodeAllThree)->Unit(benchmark::kMicrosecond);

// TCustomForm::Create of TForm1: the definition read, the four components made with their
// artwork decoded, the anchor layout, the creation handler, and scaling when the resolution
// (the argument) is not the design one. Destroying the window is not timed.
void BM_CreateMainWindow(benchmark::State& state) {
  const int ppi = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto form = std::make_unique<TForm1>(nullptr);
    Form1 = form.get();
    BuildForm(*form, true, true, ppi);
    benchmark::DoNotOptimize(form.get());
    state.PauseTiming();
    Form1 = nullptr;
    form.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CreateMainWindow)->Arg(kDesignPPI)->Arg(kScaledPPI)->Unit(benchmark::kMicrosecond);

// The above and the native window, still hidden, as the application object gives it to the
// main window before the event loop shows it.
void BM_CreateMainWindowWithNativeWindow(benchmark::State& state) {
  if (!has_display) {
    state.SkipWithError("no X display");
    return;
  }
  for (auto _ : state) {
    auto form = std::make_unique<TForm1>(nullptr);
    Form1 = form.get();
    BuildForm(*form, true, true, kDesignPPI);
    form->HandleNeeded();
    benchmark::DoNotOptimize(form.get());
    state.PauseTiming();
    Form1 = nullptr;
    form.reset();
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CreateMainWindowWithNativeWindow)->Unit(benchmark::kMicrosecond);

// The banner control with its decoded picture, and a client area to paint it into.
class BannerCanvas {
 public:
  BannerCanvas()
      : image_(nullptr),
        surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kClientWidth, kClientHeight)),
        cr_(cairo_create(surface_)) {
    image_.Left = kBannerLeft;
    image_.Top = kBannerTop;
    image_.Width = kBannerWidth;
    image_.Height = kBannerHeight;
    image_.Picture = LoadPicture(Banner().bytes.get(), PictureKind::Picture);
  }
  BannerCanvas(const BannerCanvas&) = delete;
  BannerCanvas& operator=(const BannerCanvas&) = delete;
  ~BannerCanvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  void Paint() {
    image_.Paint(cr_, nullptr);
    cairo_surface_flush(surface_);
  }

 private:
  TImage image_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// TImage::Paint of the banner into the client area, as each expose of the window does.
void BM_PaintBanner(benchmark::State& state) {
  BannerCanvas canvas;
  for (auto _ : state) canvas.Paint();
}
BENCHMARK(BM_PaintBanner)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (access(kSystemMarker, F_OK) != 0) {
    std::fprintf(stderr,
                 "construction_bench: %s is missing; run it through bench/run.sh, which provides "
                 "it in a private mount namespace\n",
                 kSystemMarker);
    return 1;
  }
  has_display = gtk_init_check(&argc, &argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
