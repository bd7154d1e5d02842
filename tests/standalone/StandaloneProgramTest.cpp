// The standalone program as a desktop meets it: started with a fresh home on a display of its
// own that no window manager ever ran on, its windows as the X server lists them, its window
// enlarged by a drag of its resize corner, and the sound kept when a signal ends it.

#include <gtest/gtest.h>
#include <png.h>

#include "support/XServerView.h" // after the test framework: Xlib defines short macro names

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

using namespace kavro::test;

namespace
{
void sleepMs (int ms) { usleep ((useconds_t) ms * 1000); }

class RunningProgram
{
public:
    explicit RunningProgram (const char* screen = "1280x1024x24") : display (screen)
    {
        char folder[] = "/tmp/kavro-standalone-XXXXXX";
        if (mkdtemp (folder) != nullptr)
            home = folder;
        if (display.name.empty() || home.empty())
            return;
        x = XOpenDisplay (display.name.c_str());
        pid = startProgram ({ KAVRO_STANDALONE_PROGRAM }, display.environment ({ "HOME=" + home }));
    }

    ~RunningProgram()
    {
        if (pid > 0 && waitForExit (pid, 0) == -1)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
        if (x != nullptr)
            XCloseDisplay (x);
        if (! home.empty())
            std::filesystem::remove_all (home);
    }

    // The program's first mapped window, once it has had time to paint; 0 when none appeared.
    Window waitForWindow()
    {
        for (int waited = 0; x != nullptr && pid > 0 && waited < 20000; waited += 100)
        {
            const auto mapped = mappedTopLevelWindows (x);
            if (! mapped.empty())
            {
                sleepMs (2000);
                return mapped.front();
            }
            sleepMs (100);
        }
        return 0;
    }

    std::string settings() const
    {
        std::ifstream file (home + "/.config/Kavro Synthesizer.settings");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    OwnDisplay display;
    std::string home;
    Display* x = nullptr;
    pid_t pid = 0;
};

struct Pixels
{
    int width = 0, height = 0;
    std::vector<uint32_t> rgb; // 0x00RRGGBB
    uint32_t at (int px, int py) const { return rgb[(size_t) (py * width + px)]; }
};

Pixels capture (Display* x, Window w)
{
    // Only what lies on the screen can be read.
    Pixels p;
    auto b = screenBounds (x, w);
    b.width = std::min (b.width, DisplayWidth (x, DefaultScreen (x)) - std::max (b.x, 0));
    b.height = std::min (b.height, DisplayHeight (x, DefaultScreen (x)) - std::max (b.y, 0));
    XImage* image = XGetImage (x, w, 0, 0, (unsigned) b.width, (unsigned) b.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return p;
    p.width = b.width;
    p.height = b.height;
    p.rgb.resize ((size_t) (p.width * p.height));
    for (int py = 0; py < p.height; ++py)
        for (int px = 0; px < p.width; ++px)
            p.rgb[(size_t) (py * p.width + px)] = (uint32_t) XGetPixel (image, px, py) & 0xffffffu;
    XDestroyImage (image);
    return p;
}

// Writes a screenshot into the build tree and prints its path.
void writePng (const Pixels& p, const std::string& name)
{
    const auto folder = std::filesystem::path (KAVRO_TEST_BUILD_DIR) / "test-artefacts" / "standalone";
    std::filesystem::create_directories (folder);
    const auto path = (folder / (name + ".png")).string();
    FILE* file = std::fopen (path.c_str(), "wb");
    if (file == nullptr)
        return;
    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png_create_info_struct (png);
    png_init_io (png, file);
    png_set_IHDR (png, info, (png_uint_32) p.width, (png_uint_32) p.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);
    std::vector<png_byte> row ((size_t) p.width * 3);
    for (int py = 0; py < p.height; ++py)
    {
        for (int px = 0; px < p.width; ++px)
        {
            const auto c = p.at (px, py);
            row[(size_t) px * 3] = (png_byte) (c >> 16);
            row[(size_t) px * 3 + 1] = (png_byte) (c >> 8);
            row[(size_t) px * 3 + 2] = (png_byte) c;
        }
        png_write_row (png, row.data());
    }
    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    std::fclose (file);
    std::cout << "screenshot: " << path << std::endl;
}

// A window left unpainted, or painted only in part, shows one flat colour over a whole region:
// every cell of a grid over the editor must show more than a few colours.
int flatCells (const Pixels& p, int top)
{
    constexpr int grid = 6;
    int flat = 0;
    for (int cy = 0; cy < grid; ++cy)
        for (int cx = 0; cx < grid; ++cx)
        {
            std::set<uint32_t> colours;
            const int x0 = cx * p.width / grid, x1 = (cx + 1) * p.width / grid;
            const int y0 = top + cy * (p.height - top) / grid, y1 = top + (cy + 1) * (p.height - top) / grid;
            for (int py = y0; py < y1 && colours.size() < 8; py += 2)
                for (int px = x0; px < x1 && colours.size() < 8; px += 2)
                    colours.insert (p.at (px, py));
            flat += colours.size() < 8 ? 1 : 0;
        }
    return flat;
}

constexpr int kEditorWidth = 1044, kEditorHeight = 768; // the editor's initial size
constexpr double kEditorAspect = 1392.0 / 1024.0;
} // namespace

TEST (StandaloneProgram, ShowsOnlyItsOwnWindowFullyPainted)
{
    RunningProgram program;
    ASSERT_NE (program.x, nullptr) << "no virtual display";
    const auto window = program.waitForWindow();
    ASSERT_NE (window, 0u) << "no window appeared";

    const auto mapped = mappedTopLevelWindows (program.x);
    EXPECT_EQ (mapped.size(), 1u) << describe (program.x, mapped);
    EXPECT_EQ (windowName (program.x, window), "Kavro Synthesizer");

    writePng (capture (program.x, DefaultRootWindow (program.x)), "standalone-whole-screen");
    const auto pixels = capture (program.x, window);
    ASSERT_GT (pixels.width, kEditorWidth - 1);
    writePng (pixels, "standalone-at-start");
    EXPECT_EQ (flatCells (pixels, pixels.height - kEditorHeight), 0);
}

TEST (StandaloneProgram, AnEnlargedWindowStaysInsideTheUserAreaAtTheEditorsAspect)
{
    // The window's own resize border and the editor's resize corner both enlarge it.
    struct Case { const char* what; int insetFromCorner; };
    for (const auto& c : { Case { "window border", 1 }, Case { "editor corner", 10 } })
    {
        SCOPED_TRACE (c.what);
        RunningProgram program ("1400x1000x24");
        ASSERT_NE (program.x, nullptr) << "no virtual display";
        const auto window = program.waitForWindow();
        ASSERT_NE (window, 0u) << "no window appeared";

        // At the top left, where a drag of the corner to the screen's far corner asks for more
        // height than the screen has.
        XMoveWindow (program.x, window, 0, 0);
        XSync (program.x, False);
        sleepMs (500);
        const auto before = screenBounds (program.x, window);
        ASSERT_EQ (before.x, 0);
        const int frameWidth = before.width - kEditorWidth, frameHeight = before.height - kEditorHeight;
        const auto wait = [] { sleepMs (120); };
        buttonAt (program.x, before.right() - c.insetFromCorner, before.bottom() - c.insetFromCorner, true, wait);
        for (int step = 1; step <= 10; ++step)
        {
            XTestFakeMotionEvent (program.x, -1, before.right() + step * 60, before.bottom() + step * 40, CurrentTime);
            XFlush (program.x);
            wait();
        }
        buttonAt (program.x, 1399, 999, false, wait);
        sleepMs (800);

        const auto after = screenBounds (program.x, window);
        EXPECT_GT (after.width, before.width) << "not enlarged";
        EXPECT_GE (after.x, 0);
        EXPECT_GE (after.y, 0);
        EXPECT_LE (after.right(), 1400);
        EXPECT_LE (after.bottom(), 1000);
        const double aspect = (double) (after.width - frameWidth) / (double) (after.height - frameHeight);
        EXPECT_NEAR (aspect, kEditorAspect, 0.005);

        const auto pixels = capture (program.x, window);
        writePng (pixels, std::string ("standalone-enlarged-by-") + (c.insetFromCorner == 1 ? "border" : "corner"));
        EXPECT_EQ (flatCells (pixels, frameHeight), 0);
    }
}

TEST (StandaloneProgram, EndedByASignalItKeepsTheSoundInItsSettings)
{
    for (const int signal : { SIGTERM, SIGHUP, SIGINT })
    {
        SCOPED_TRACE (strsignal (signal));
        RunningProgram program;
        ASSERT_NE (program.waitForWindow(), 0u) << "no window appeared";
        kill (program.pid, signal);
        EXPECT_EQ (waitForExit (program.pid, 15000), 0);
        program.pid = 0;
        const auto settings = program.settings();
        EXPECT_NE (settings.find ("name=\"filterState\""), std::string::npos) << settings;
    }
}
