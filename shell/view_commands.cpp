// The commands of the View menu.
#include "shell/view_commands.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QImage>
#include <QPainter>
#include <QProgressDialog>
#include <QSpinBox>
#include <string>

#include "app/record.h"
#include "app/view_layout.h"
#include "app/world_commands.h"
#include "draw/canvas.h"
#include "draw/draw_views.h"
#include "file/file_replace.h"
#include "media/gif_record.h"
#include "media/gif_write.h"
#include "shell/ape_readout.h"
#include "shell/file_commands.h"
#include "shell/population.h"
#include "shell/present.h"
#include "shell/shell.h"

// Carries out the commands of the View menu, which view_command picks by id, and passes start,
// stop, frame and new-world calls on to the readout and population windows. Single steps and
// recordings run their cycles through view_batch, as the desktop's frames do, so the population
// history takes in all of them. A recording goes from the dialog to a file name, an opened output
// and gif_record, and is committed only when it was written in full. Pictures are put together
// from the windows' backing images, not drawn anew from the world.
static_assert(window_of(view_meters) == window_meters && window_of(view_brain) == window_brain &&
              window_of(view_terrain) == window_terrain && window_of(view_map) == window_map);

namespace {

bool record_ask_qt(record_choice& choice) {
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Record"));
    auto* form = new QFormLayout(&dialog);
    auto* view = new QComboBox;
    const std::pair<const char*, std::uint8_t> views[] = {
        {"Map", view_map},       {"Terrain", view_terrain},          {"Brain", view_brain},
        {"Meters", view_meters}, {"All four windows", view_windows},
    };
    for (const auto& [name, bits] : views) view->addItem(QString::fromLatin1(name), bits);
    // choice.views has to equal one of the five entries: findData gives -1 for anything else,
    // which leaves nothing selected.
    view->setCurrentIndex(view->findData(choice.views));
    auto* cycles = new QSpinBox;
    cycles->setRange(1, 100000000);
    cycles->setValue(static_cast<int>(choice.cycles));
    auto* every = new QSpinBox;
    every->setRange(1, 100000000);
    every->setValue(static_cast<int>(choice.every));
    auto* scale = new QSpinBox;
    scale->setRange(1, gif_scale_most);
    scale->setValue(choice.scale);
    auto* delay = new QSpinBox;
    // The upper end is 65535 hundredths of a second, the most that the 16-bit delay in record can
    // hold.
    delay->setRange(10, 655350);
    // The step guides the arrows only: a typed 125 is accepted, and becomes 120 when it is read
    // back below.
    delay->setSingleStep(10);
    delay->setValue(static_cast<int>(choice.delay_ms));
    delay->setSuffix(QStringLiteral(" ms"));
    form->addRow(QStringLiteral("&View"), view);
    form->addRow(QStringLiteral("&Cycles"), cycles);
    form->addRow(QStringLiteral("A picture &every"), every);
    form->addRow(QStringLiteral("&Scale"), scale);
    form->addRow(QStringLiteral("&Delay"), delay);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // The choice is written only after this test, so Cancel leaves the caller's values as they
    // were.
    if (dialog.exec() != QDialog::Accepted) return false;
    choice.views = static_cast<std::uint8_t>(view->currentData().toUInt());
    choice.cycles = static_cast<std::uint64_t>(cycles->value());
    choice.every = static_cast<std::uint64_t>(every->value());
    choice.scale = scale->value();
    // A GIF counts its delays in hundredths of a second.
    choice.delay_ms = static_cast<std::uint32_t>(delay->value()) / 10 * 10;
    return true;
}

view_dialogs dialogs = view_ui_qt();

// Runs a batch while paused: the world moves one cycle, exactly as one cycle
// of a run, and the next frame draws it.
void step(world& w) {
    world_step(
        w, shell_screen(), [](void*, world& shown) { return view_batch(shown); }, nullptr);
}

void save_picture() {
    frame_run_state& run = shell_screen().frame;
    file_command_scope scope(run);
    // The PNG is made in memory before a name is asked for, so a picture that can't be encoded is
    // reported without a file dialog.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!view_picture(run.visible_windows).save(&buffer, "PNG")) {
        file_show_write_failure(file_write_cannot_write);
        return;
    }
    file_save_bytes_as(picture_save_title, picture_save_filter, ".png", bytes.constData(),
                       static_cast<std::size_t>(bytes.size()));
}

// gif_record's callback, with the progress dialog as its context; it returns false once Stop has
// been pressed.
bool recorded_cycle(void* context, std::uint64_t cycle) {
    auto& progress = *static_cast<QProgressDialog*>(context);
    // A modal progress dialog takes its events as its value is set: the
    // Stop button among them.
    progress.setValue(static_cast<int>(cycle));
    return !progress.wasCanceled();
}

// Every step that can be cancelled or refused comes before frames are turned off, so the early
// returns have nothing to restore.
void record(world& w) {
    screen_state& screen = shell_screen();
    file_command_scope scope(screen.frame);
    record_choice choice;
    if (!dialogs.record(choice)) return;
    const std::string path = file_ask_save(record_save_title, record_save_filter, ".gif");
    if (path.empty()) return;
    file_output out;
    // Opened before any cycle runs, so a path that can't be written costs no simulation time.
    if (!file_output_open(out, path).ok()) {
        file_show_write_failure(out.result.outcome);
        return;
    }
    record_options plan;
    plan.views = choice.views;
    plan.cycles = choice.cycles;
    plan.every = choice.every;
    gif_settings settings;
    settings.scale = choice.scale;
    settings.delay = static_cast<std::uint16_t>(choice.delay_ms / 10);

    QProgressDialog progress(QStringLiteral("Recording the next %1 cycles...").arg(choice.cycles),
                             QStringLiteral("&Stop"), 0, static_cast<int>(choice.cycles));
    progress.setWindowTitle(QStringLiteral("Record"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    // Otherwise the dialog would reset itself on reaching the last cycle, while gif_record may
    // still be at work.
    progress.setAutoReset(false);
    progress.setValue(0);
    // The windows keep what they showed: the recording draws its pictures in
    // the display buffers, and frames would show them half made.
    const bool frames = shell_frames_on();
    // Setting the progress value handles events, so paint requests do arrive during the recording;
    // with frames off they only repaint the backing images.
    shell_set_frames(false);
    // Each batch through view_batch, as frames run it, so that the
    // population chart counts the recorded cycles too.
    const gif_recording done =
        gif_record(w, plan, settings, out, recorded_cycle, &progress, view_batch);
    progress.close();

    // Every view is rebuilt as at start-up: the buffers hold the last picture.
    screen.view.about_countdown = 0;
    buffer_whiten(w.g.arena, arena_display_size);
    draw_views(w, screen.view, draw_mode_refresh, view_all);
    // Marks all four views for presenting, so that the next frame copies the rebuilt buffers to
    // the windows even while paused.
    screen.redraw = view_all;
    // Puts back the earlier setting, so frames that were off stay off.
    shell_set_frames(frames);

    // The output is left uncommitted here. A file failure is shown as such; without one, the
    // reason comes from the GIF status.
    if (!done.written) {
        if (!out.result.ok()) {
            file_show_write_failure(out.result.outcome);
        } else {
            file_ui().message(gif_status_text(done.gif));
        }
        return;
    }
    // The commit is tried only if finishing succeeded.
    if (!file_output_finish(out).ok() || !file_output_commit(out).ok()) {
        file_show_write_failure(out.result.outcome);
    }
}

} // namespace

view_dialogs& view_ui() {
    return dialogs;
}

// Builds a new set and leaves the one in use alone; assigning it to view_ui() brings Qt's dialogs
// back.
view_dialogs view_ui_qt() {
    view_dialogs qt;
    qt.record = record_ask_qt;
    return qt;
}

void view_windows_start(world& w) {
    readout_start(w);
    population_start(w);
}

// shell_stop also calls this when no world could be made, before view_windows_start has run, so
// both stops must cope with windows never started.
void view_windows_stop() {
    readout_stop();
    population_stop();
}

// shell_frame calls this after frame_step, so the windows show the cycles just run.
void view_windows_frame() {
    readout_frame();
    population_frame();
}

void view_world_started(world& w) {
    population_restart(w);
    readout_restart(w);
}

// A caller that ran the world's batch directly would leave its cycles out of the population
// history.
std::uint8_t view_batch(world& w) {
    return population_batch(w);
}

void view_command(world& w, int id) {
    switch (id) {
    case command_readout:
        readout_toggle();
        break;
    case command_population:
        population_toggle();
        break;
    case command_step:
        step(w);
        break;
    case command_save_picture:
        save_picture();
        break;
    case command_record:
        record(w);
        break;
    default:
        break;
    }
}

QImage view_picture(std::uint8_t visible_windows) {
    const view_layout layout = view_layout_of(visible_windows);
    // A full-colour picture can take both the 1-bit and the palette images.
    QImage picture(layout.width, layout.rows, QImage::Format_RGB32);
    picture.fill(
        qRgb(view_layout_background[0], view_layout_background[1], view_layout_background[2]));
    QPainter painter(&picture);
    for (int k = 0; k < layout.count; ++k) {
        const view_place& p = layout.places[k];
        // The place holds a view bit, not an index: bit 4 gives window 3, Terrain.
        painter.drawImage(p.x, p.y, present_image(window_of(p.bit)));
    }
    return picture;
}
