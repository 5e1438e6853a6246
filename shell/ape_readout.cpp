// The Inspector window.
#include "shell/ape_readout.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <array>
#include <string>

#include "app/ape_readout.h"
#include "app/pedigree.h"
#include "shell/shell.h"
#include "shell/view_window.h"

namespace {

// Shows the fields of an ape, its lineage and its world as text labels in one window. Building the
// window fills a table of labels indexed by field, and readout_frame later writes fresh texts
// through it. The window, the world and the pedigree share one static record, so readout_start
// must come before the window is toggled, and readout_stop clears everything.
class readout_frame_widget : public view_window {
  public:
    readout_frame_widget();
};

struct readout_parts {
    world* shown = nullptr;
    readout_frame_widget* window = nullptr;
    // Borrowed pointers: each label belongs to its group box through Qt's parent chain and dies
    // with the window.
    std::array<QLabel*, readout_field_count> values{};
    pedigree lineage; // of the world shown, from its New or Open
};

readout_parts readout;

QLabel* value_label(std::size_t f) {
    auto* label = new QLabel(QString::fromLatin1(readout_no_ape));
    label->setObjectName(QString::fromLatin1(readout_fields[f].name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for two five-digit numbers from the start, so the fixed-size window does not change
    // width as shorter values come and go.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("16383, 16383")));
    readout.values[f] = label;
    return label;
}

// Takes the fields from `first` up to but not including `last`, so one group's end can serve as
// the next one's start.
QGroupBox* group_of(const char* title, std::size_t first, std::size_t last) {
    auto* box = new QGroupBox(QString::fromLatin1(title));
    auto* form = new QFormLayout(box);
    for (std::size_t f = first; f < last; ++f) {
        form->addRow(QString::fromLatin1(readout_fields[f].label), value_label(f));
    }
    return box;
}

readout_frame_widget::readout_frame_widget() : view_window(command_readout, {}) {
    setWindowTitle(QStringLiteral("Inspector"));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(group_of("Ape", readout_index, readout_number), 0, Qt::AlignTop);
    // The ape's place in the pedigree goes under the world, so that the
    // window stays as tall as the ape's own fields.
    auto* right = new QVBoxLayout;
    right->addWidget(group_of("World", readout_time, readout_field_count));
    right->addWidget(group_of("Lineage", readout_number, readout_time));
    right->addStretch();
    layout->addLayout(right);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace

void readout_start(world& w) {
    readout.shown = &w;
    readout.window = new readout_frame_widget;
    readout.window->move(562, 50);
    readout_restart(w);
}

void readout_stop() {
    // Deleting the window also destroys the labels, so the record is reset before anyone can use
    // `values` again. The world must still exist here for pedigree_stop. A second call finds null
    // pointers and does nothing more.
    delete readout.window;
    if (readout.shown != nullptr) pedigree_stop(readout.lineage, *readout.shown);
    readout = readout_parts{};
}

void readout_restart(world& w) {
    pedigree_start(readout.lineage, w);
}

void readout_toggle() {
    readout.window->toggle(readout_frame);
}

void readout_frame() {
    // A hidden window costs no text building; its labels keep their old texts until a call finds
    // it visible.
    if (readout.window == nullptr || !readout.window->isVisible()) return;
    const std::array<std::string, readout_field_count> t =
        readout_texts(*readout.shown, &readout.lineage);
    // A label given its own text again does nothing.
    for (std::size_t f = 0; f < readout_field_count; ++f) {
        readout.values[f]->setText(QString::fromStdString(t[f]));
    }
}

QWidget* readout_window() {
    return readout.window;
}

QString readout_text(const char* name) {
    for (std::size_t f = 0; f < readout_field_count; ++f) {
        // Compares contents, not pointers. An unknown name, or a call before the labels exist,
        // falls through to the empty string.
        if (std::string(readout_fields[f].name) == name && readout.values[f] != nullptr) {
            return readout.values[f]->text();
        }
    }
    return {};
}
