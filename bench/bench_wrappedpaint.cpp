// The first paint of the query window's wrapped captions against the first paint of the same
// caption in the widget plain Qt would use, a word-wrapped QLabel or a QPushButton, each in a
// fresh widget, and the paints after it. A QPushButton cannot wrap, so it is given the lines the
// wrapped button shows, one under another; given the caption whole, it would draw one line that
// the button cuts off. Fonts and glyphs are loaded by a first run of each, as
// every widget of a window after the first finds them. With --benchmark_repetitions=N it also
// prints each ratio to plain Qt's.

#include "common/ratioreporter.h"
#include "toolkit/fonts.h"
#include "toolkit/twips.h"
#include "toolkit/wrappedwidgets.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Caption
{
    const char *name;
    QString text;
    QRect rect;
    QFont font;
    bool button;
    QString plainText = text;
};

std::vector<Caption> captions()
{
    const QString song = QStringLiteral("宋体");
    const QFont windowFont = toolkit::layoutFont(song, 18);
    return {
        {"title",
         QStringLiteral(
             "2022年下半年澄岭教育系统部分学校公开招聘教师                 笔试成绩查询"),
         toolkit::twipsRect(600, 360, 8295, 855),
         toolkit::layoutFont(QStringLiteral("黑体"), 18, toolkit::kBold), false},
        {"label", QStringLiteral("身份证号："), toolkit::twipsRect(1560, 1320, 1815, 495),
         windowFont, false},
        {"credit", QStringLiteral("澄岭事业单位公开招聘领导小组办公室制"),
         toolkit::twipsRect(3720, 4680, 5295, 375), toolkit::layoutFont(song, 14.25), false},
        {"button", QStringLiteral("确    定"), toolkit::twipsRect(2760, 2880, 3255, 615),
         windowFont, true},
        {"verticalButton", QStringLiteral("软件使用说明"),
         toolkit::twipsRect(8760, 1560, 375, 1575), toolkit::layoutFont(song, 12), true},
    };
}

std::unique_ptr<QWidget> make(const Caption &caption, bool wrapped)
{
    std::unique_ptr<QWidget> widget;
    if (wrapped && caption.button) {
        widget = std::make_unique<toolkit::WrappedButton>(caption.text);
    } else if (wrapped) {
        widget = std::make_unique<toolkit::WrappedLabel>(caption.text);
    } else if (caption.button) {
        auto button = std::make_unique<QPushButton>(caption.plainText);
        button->setAutoDefault(false);
        widget = std::move(button);
    } else {
        auto label = std::make_unique<QLabel>(caption.text);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        widget = std::move(label);
    }
    widget->setGeometry(caption.rect);
    widget->setFont(caption.font);
    widget->ensurePolished();
    return widget;
}

void BM_FirstPaint(benchmark::State &state, const Caption &caption, bool wrapped)
{
    QImage image(caption.rect.size(), QImage::Format_ARGB32_Premultiplied);
    make(caption, wrapped)->render(&image);
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<QWidget> widget = make(caption, wrapped);
        state.ResumeTiming();
        widget->render(&image);
        state.PauseTiming();
        widget.reset();
        state.ResumeTiming();
    }
}

// Every paint after the first: the wrapped captions draw the glyphs they kept, a QLabel lays its
// text out again.
void BM_Repaint(benchmark::State &state, const Caption &caption, bool wrapped)
{
    QImage image(caption.rect.size(), QImage::Format_ARGB32_Premultiplied);
    const std::unique_ptr<QWidget> widget = make(caption, wrapped);
    widget->render(&image);
    for (auto _ : state)
        widget->render(&image);
}

} // namespace

int main(int argc, char **argv)
{
    toolkit::registerFontSubstitutes();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    static std::vector<Caption> all = captions();
    for (Caption &caption : all) {
        if (!caption.button)
            continue;
        toolkit::WrappedButton button(caption.text);
        button.setGeometry(caption.rect);
        button.setFont(caption.font);
        caption.plainText = button.lines().join(u'\n');
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    using Benchmark = void (*)(benchmark::State &, const Caption &, bool);
    for (const auto &[kind, function] :
         {std::pair<std::string, Benchmark>{"FirstPaint", BM_FirstPaint},
          std::pair<std::string, Benchmark>{"Repaint", BM_Repaint}}) {
        for (const Caption &caption : all) {
            const std::string wrapped = "BM_" + kind + "/wrapped/" + caption.name;
            const std::string plain = "BM_" + kind + "/plain/" + caption.name;
            benchmark::RegisterBenchmark(wrapped.c_str(), function, caption, true)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(plain.c_str(), function, caption, false)
                ->Unit(benchmark::kMicrosecond);
            pairs.emplace_back(wrapped, plain);
        }
    }
    RatioReporter reporter(pairs, "each wrapped caption's first paint 1.0x plain Qt's at most");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
