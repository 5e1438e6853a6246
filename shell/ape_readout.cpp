// The Inspector window.
#include "shell/ape_readout.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdio>
#include <string>

#include "core/map.h"
#include "shell/shell.h"
#include "shell/view_window.h"
#include "sim/being.h"
#include "sim/records.h"
#include "sim/world.h"

namespace {

enum field : std::size_t {
    field_index,
    field_id,
    field_location,
    field_facing,
    field_speed,
    field_energy,
    field_sex,
    field_born,
    field_age,
    field_state,
    field_awake,
    field_genes,
    field_awake_rule,
    field_asleep_rule,
    field_time,
    field_day,
    field_weather,
    field_population,
    field_females,
    field_count,
};

// The first fields are the ape's; from field_time on, the world's.
struct field_name {
    const char* name;
    const char* label;
};

constexpr field_name fields[field_count] = {
    {"index", "Index"},
    {"id", "Id"},
    {"location", "Location (cells)"},
    {"facing", "Facing"},
    {"speed", "Speed"},
    {"energy", "Energy"},
    {"sex", "Sex"},
    {"born", "Born on day"},
    {"age", "Age"},
    {"state", "State"},
    {"awake", "Awake"},
    {"genes", "Genes"},
    {"awake_rule", "Awake rule"},
    {"asleep_rule", "Asleep rule"},
    {"time", "Time"},
    {"day", "Day"},
    {"weather", "Weather"},
    {"population", "Population"},
    {"females", "Females"},
};

constexpr char no_ape[] = "-";

class readout_frame_widget : public view_window {
  public:
    readout_frame_widget();
};

struct readout_state {
    const world* shown = nullptr;
    readout_frame_widget* window = nullptr;
    std::array<QLabel*, field_count> values{};
};

readout_state readout;

QLabel* value_label(std::size_t f) {
    auto* label = new QLabel(QString::fromLatin1(no_ape));
    label->setObjectName(QString::fromLatin1(fields[f].name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("16383, 16383")));
    readout.values[f] = label;
    return label;
}

QGroupBox* group_of(const char* title, std::size_t first, std::size_t last) {
    auto* box = new QGroupBox(QString::fromLatin1(title));
    auto* form = new QFormLayout(box);
    for (std::size_t f = first; f < last; ++f) {
        form->addRow(QString::fromLatin1(fields[f].label), value_label(f));
    }
    return box;
}

readout_frame_widget::readout_frame_widget() : view_window(command_readout, {}) {
    setWindowTitle(QStringLiteral("Inspector"));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(group_of("Ape", field_index, field_time), 0, Qt::AlignTop);
    layout->addWidget(group_of("World", field_time, field_count), 0, Qt::AlignTop);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString number(std::uint64_t value) {
    return QString::number(value);
}

QString triple(const std::uint16_t* rule) {
    return QStringLiteral("%1, %2, %3").arg(rule[0]).arg(rule[1]).arg(rule[2]);
}

const char* awake_words(int awake) {
    switch (awake) {
    case 0:
        return "asleep";
    case 1:
        return "awake at night";
    default:
        return "awake";
    }
}

// Every field's text for the world as it stands.
std::array<QString, field_count> texts_of(const world& w) {
    std::array<QString, field_count> t;
    const group& g = w.g;
    const land& l = *g.land;
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02u:%02u", l.time / 60u, l.time % 60u);
    t[field_time] = QString::fromLatin1(clock);
    t[field_day] = number(l.date);
    t[field_weather] = QString::fromLatin1(land_weather_words(l.weather));
    t[field_population] = number(g.number_beings);
    std::uint32_t females = 0;
    for (std::uint32_t i = 0; i < g.number_beings; ++i) females += g.beings[i].id_number & 1u;
    t[field_females] = number(females);

    if (g.selected < 0 || static_cast<std::uint32_t>(g.selected) >= g.number_beings) {
        const QString none = QString::fromLatin1(no_ape);
        for (std::size_t f = field_index; f < field_time; ++f) t[f] = none;
        return t;
    }
    const being& b = g.beings[g.selected];
    t[field_index] = number(static_cast<std::uint32_t>(g.selected));
    t[field_id] = number(b.id_number);
    t[field_location] =
        QStringLiteral("%1, %2").arg(location_cell(b.location_x)).arg(location_cell(b.location_y));
    t[field_facing] = QStringLiteral("%1 of 64").arg(b.facing);
    t[field_speed] = number(b.speed);
    t[field_energy] = number(b.energy);
    t[field_sex] = (b.id_number & 1u) != 0 ? QStringLiteral("female") : QStringLiteral("male");
    t[field_born] = number(b.date_of_birth);
    const std::uint16_t age = static_cast<std::uint16_t>(l.date - b.date_of_birth);
    t[field_age] = (age == 1 ? QStringLiteral("%1 day") : QStringLiteral("%1 days")).arg(age);
    t[field_state] = number(b.state);
    // being_awake asks about the being at `current`; a copy of the group
    // leaves the world's own untouched.
    group at = g;
    at.current = static_cast<std::uint32_t>(g.selected);
    t[field_awake] = QString::fromLatin1(awake_words(being_awake(at)));
    QString genes;
    for (int gene = 0; gene < 8; ++gene) {
        if (gene > 0) genes += QLatin1Char(' ');
        genes += QLatin1Char(static_cast<char>('0' + ((b.id_number >> (2 * gene)) & 3u)));
    }
    t[field_genes] = genes;
    t[field_awake_rule] = triple(b.brain_rules);
    t[field_asleep_rule] = triple(b.brain_rules + 3);
    return t;
}

} // namespace

void readout_start(world& w) {
    readout.shown = &w;
    readout.window = new readout_frame_widget;
    readout.window->move(562, 50);
}

void readout_stop() {
    delete readout.window;
    readout = readout_state{};
}

void readout_toggle() {
    readout.window->toggle(readout_frame);
}

void readout_frame() {
    if (readout.window == nullptr || !readout.window->isVisible()) return;
    const std::array<QString, field_count> t = texts_of(*readout.shown);
    // A label given its own text again does nothing.
    for (std::size_t f = 0; f < field_count; ++f) readout.values[f]->setText(t[f]);
}

QWidget* readout_window() {
    return readout.window;
}

QString readout_text(const char* name) {
    for (std::size_t f = 0; f < field_count; ++f) {
        if (std::string(fields[f].name) == name && readout.values[f] != nullptr) {
            return readout.values[f]->text();
        }
    }
    return {};
}
