// The Population window and the history behind it.
#include "shell/population.h"

#include <QAction>
#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

#include "app/screen_state.h"
#include "shell/file_commands.h"
#include "shell/shell.h"
#include "shell/view_window.h"
#include "sim/world.h"

namespace {

// Keeps a history of samples of the world and draws it as a chart that can be saved as a picture
// or a table. population_batch feeds the history whether or not the window is shown, while
// population_frame brings the chart up to date only when it is visible. Both work on the one
// static `population`, which also records how much of the history the chart holds, so that usually
// only new samples are added. population_start must come before the calls that use the window.
constexpr char chart_save_title[] = "Quenvale Chart Save...";
constexpr char chart_png_filter[] = "PNG Images (*.png)";
constexpr char chart_csv_filter[] = "CSV Tables (*.csv)";

// Inside this class `population` is the line of the chart and hides the file's static state of the
// same name.
class population_frame_widget : public view_window {
  public:
    population_frame_widget();
    QChart* chart;
    QChartView* view;
    QLineSeries* population;
    QLineSeries* females;
    QLineSeries* energy;
    QValueAxis* days;
    QValueAxis* apes;
    QValueAxis* energies;
    QLabel* step;
};

struct population_state {
    run_history history;
    population_frame_widget* window = nullptr;
    // What the chart holds of the history: its samples up to `drawn`, as
    // they stood after `thinned` thinnings.
    std::size_t drawn = 0;
    std::uint64_t thinned = 0;
};

population_state population;

QLineSeries* series_of(QChart* chart, const char* name, QValueAxis* x, QValueAxis* y) {
    auto* series = new QLineSeries;
    series->setName(QString::fromLatin1(name));
    // The chart takes ownership of the series here. This has to come before attachAxis, which
    // works only for a series and an axis that are already in the same chart.
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
    return series;
}

population_frame_widget::population_frame_widget()
    : view_window(command_population, Qt::WindowMaximizeButtonHint) {
    setWindowTitle(QStringLiteral("Population"));
    chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    days = new QValueAxis;
    days->setTitleText(QStringLiteral("Day"));
    days->setLabelFormat(QStringLiteral("%.1f"));
    apes = new QValueAxis;
    apes->setTitleText(QStringLiteral("Apes"));
    apes->setLabelFormat(QStringLiteral("%d"));
    energies = new QValueAxis;
    energies->setTitleText(QStringLiteral("Mean energy"));
    energies->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(days, Qt::AlignBottom);
    chart->addAxis(apes, Qt::AlignLeft);
    // Energy has its own axis on the right because its figures are on another scale than the
    // counts of apes.
    chart->addAxis(energies, Qt::AlignRight);
    population = series_of(chart, "Population", days, apes);
    females = series_of(chart, "Females", days, apes);
    energy = series_of(chart, "Mean energy", days, energies);

    // The view takes ownership of the chart, and the layout below makes the view a child of this
    // window, so deleting the window frees them all.
    view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(460, 280);
    // With this policy a right click lists the actions added to the view.
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* save_png = new QAction(QStringLiteral("Save as &PNG..."), view);
    auto* save_csv = new QAction(QStringLiteral("Save as &CSV..."), view);
    view->addAction(save_png);
    view->addAction(save_csv);
    QObject::connect(save_png, &QAction::triggered, [] { population_save_png(); });
    QObject::connect(save_csv, &QAction::triggered, [] { population_save_csv(); });

    step = new QLabel;
    auto* png_button = new QPushButton(QStringLiteral("Save &PNG..."));
    auto* csv_button = new QPushButton(QStringLiteral("Save &CSV..."));
    QObject::connect(png_button, &QPushButton::clicked, [] { population_save_png(); });
    QObject::connect(csv_button, &QPushButton::clicked, [] { population_save_csv(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(step, 1);
    buttons->addWidget(png_button);
    buttons->addWidget(csv_button);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(view, 1);
    layout->addLayout(buttons);
}

double day_of(const run_stats_sample& s) {
    // There are 1440 minutes in a day, so minute 2160 is day 1.5.
    return s.minute / 1440.0;
}

// A top a little above the largest value.
double axis_top(std::uint64_t largest, std::uint64_t round) {
    // The fixed addition keeps the range from being empty when all values are 0. For 57 apes and a
    // round of 10 the top is 57 + 5 + 10 = 72.
    const std::uint64_t top = largest + largest / 10 + round; // a whole tenth above
    return static_cast<double>(top);
}

void lines_clear(population_frame_widget& p) {
    p.population->clear();
    p.females->clear();
    p.energy->clear();
}

// The chart catches up with the history: the samples since it last looked,
// or all of them again once they were thinned.
void chart_update() {
    // Needs the window to exist; it does not test for that itself.
    population_frame_widget& p = *population.window;
    const std::vector<run_stats_sample>& samples = population.history.samples;
    // Thinning removes samples that are already drawn, so `drawn` no longer marks a place in the
    // history. If 100 were drawn and thinning left 50, going on from 100 would miss new samples
    // and keep points that are gone; everything is drawn again instead.
    if (population.thinned != population.history.thinned || population.drawn > samples.size()) {
        population.drawn = 0;
        population.thinned = population.history.thinned;
        lines_clear(p);
    }
    // Also covers an empty history: `drawn` is then 0 as well, so front and back below have a
    // sample to return.
    if (population.drawn == samples.size()) return;
    QList<QPointF> apes, females, energy;
    for (std::size_t k = population.drawn; k < samples.size(); ++k) {
        const run_stats_sample& s = samples[k];
        const double day = day_of(s);
        apes.append(QPointF(day, s.number_beings));
        females.append(QPointF(day, s.females));
        energy.append(QPointF(day, static_cast<double>(s.mean_energy)));
    }
    p.population->append(apes);
    p.females->append(females);
    p.energy->append(energy);
    population.drawn = samples.size();

    // Taken over all samples, not just the new ones, since thinning may have dropped the largest
    // and the axes are set afresh each time.
    std::uint64_t most_apes = 0, most_energy = 0;
    for (const run_stats_sample& s : samples) {
        most_apes = std::max<std::uint64_t>(most_apes, s.number_beings);
        most_energy = std::max(most_energy, s.mean_energy);
    }
    const double first = day_of(samples.front());
    // At least one hour, 1/24 of a day, so that a single sample does not give a range of no width.
    const double last = std::max(day_of(samples.back()), first + 1.0 / 24);
    p.days->setRange(first, last);
    p.apes->setRange(0, axis_top(most_apes, 10));
    p.energies->setRange(0, axis_top(most_energy, 500));
    // Ticks on round figures, the ranges widened to them; the days with as
    // many decimals as their ticks need, however short the span shown.
    p.days->applyNiceNumbers();
    p.apes->applyNiceNumbers();
    p.energies->applyNiceNumbers();
    // Read after applyNiceNumbers, which changes both the range and the tick count. A range of 0
    // to 2 with 5 ticks gives a step of 0.5 and so one decimal. The max keeps the divisor from
    // being 0.
    const double step = (p.days->max() - p.days->min()) / std::max(1, p.days->tickCount() - 1);
    p.days->setLabelFormat(QString::fromStdString(population_day_format(step)));
    // A line needs two samples; the first one alone is shown as a point.
    const bool lone = samples.size() == 1;
    for (QLineSeries* line : {p.population, p.females, p.energy}) line->setPointsVisible(lone);
    p.step->setText(QStringLiteral("A sample every %1 cycles, %2 of %3 kept")
                        .arg(population.history.every)
                        .arg(samples.size())
                        .arg(population.history.capacity));
}

// The bytes of a picture of the chart as it is shown, in PNG.
QByteArray chart_png() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // grab renders the widget itself, so it works for a hidden window too. When the encoding fails
    // `bytes` can stay empty, which population_save_png checks for.
    population.window->view->grab().toImage().save(&buffer, "PNG");
    return bytes;
}

} // namespace

void population_start(world& w) {
    // The history starts before there is a window, so the restart leaves the chart alone here; the
    // first update fills it.
    population_restart(w);
    population.window = new population_frame_widget;
    population.window->move(562, 457);
}

void population_stop() {
    delete population.window;
    // population_frame, population_restart and population_chart test this pointer, so they can
    // still be called after the window is gone.
    population.window = nullptr;
}

void population_restart(const world& w) {
    run_history_start(population.history, w, population_every, population_capacity);
    // Zero makes the next update add the new history from its first sample. With the window
    // hidden, population_frame does nothing and the cleared lines wait until it is shown.
    population.drawn = 0;
    population.thinned = 0;
    // The samples of the old world go; the first of the new one is drawn
    // when the chart next looks.
    if (population.window != nullptr) {
        lines_clear(*population.window);
        population_frame();
    }
}

std::uint8_t population_batch(world& w) {
    return run_history_batch(population.history, w);
}

const run_history& population_history() {
    return population.history;
}

void population_toggle() {
    population.window->toggle(population_frame);
}

void population_frame() {
    if (population.window == nullptr || !population.window->isVisible()) return;
    chart_update();
}

QWidget* population_window() {
    return population.window;
}

QChart* population_chart() {
    return population.window != nullptr ? population.window->chart : nullptr;
}

bool population_save_png() {
    // Held from the drawing to the end of the dialog, so no cycle runs while the picture is made
    // and saved.
    file_command_scope scope(shell_screen().frame);
    // Called directly because population_frame would skip a hidden window and leave old lines in
    // the picture.
    chart_update();
    const QByteArray bytes = chart_png();
    if (bytes.isEmpty()) {
        file_show_write_failure(file_write_cannot_write);
        return false;
    }
    return file_save_bytes_as(chart_save_title, chart_png_filter, ".png", bytes.constData(),
                              static_cast<std::size_t>(bytes.size()));
}

bool population_save_csv() {
    file_command_scope scope(shell_screen().frame);
    // The table comes straight from the history, so neither the chart nor the window has to be up
    // to date.
    const std::string table = run_history_table(population.history);
    return file_save_bytes_as(chart_save_title, chart_csv_filter, ".csv", table.data(),
                              table.size());
}

// Finds the fewest decimals, up to 6, that show a tick step exactly, by multiplying by 10 until
// the value is whole. For 0.25 the values are 0.25, 2.5 and 25, so the result is "%.2f"; a step of
// 2 gives "%.0f", and 1/3 never becomes whole and stops at "%.6f".
std::string population_day_format(double step) {
    int decimals = 0;
    // Written as a negation so that NaN is caught along with zero and negative steps.
    if (!(step > 0)) return "%.0f";
    for (double scaled = step; decimals < 6; ++decimals, scaled *= 10) {
        const double whole = std::round(scaled);
        // The tolerance is relative to the value, so rounding errors from the division and the
        // repeated multiplying do not add decimals.
        if (whole >= 1 && std::abs(scaled - whole) <= 1e-6 * scaled) break;
    }
    return "%." + std::to_string(decimals) + "f";
}
