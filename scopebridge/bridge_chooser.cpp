// The driver chooser dialog and the device listing under it.
#include "scopebridge/bridge_chooser.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <thread>

#include "scopebridge/bridge_session.h"
#include "scopebridge/driver_id.h"

namespace {

// Asks an INDI server for its devices, keeps the telescopes and lets the user pick one in a modal
// dialog whose result is a driver ID. The dialog's list action parses the server text, fetches the
// names synchronously and refills the list; it runs once before the dialog opens and again on each
// press of the button. That action and the result share the host and port last parsed, so the ID
// names the server that was listed, not text edited since.
bool is_telescope(const CachedDevice& device) {
    // A negative value means that no interface mask is known. Otherwise bit 0 marks a telescope in
    // INDI: 5 qualifies, 4 does not.
    if (device.driver_interface >= 0) return (device.driver_interface & 1) != 0;
    // Drivers without DRIVER_INFO: a telescope is what takes coordinates.
    return device.properties.count("ON_COORD_SET") ||
           device.properties.count("EQUATORIAL_EOD_COORD");
}

// "host:port", "[v6]:port" or "host" -> host and port; false when the text is not one.
bool parse_server(const QString& text, std::string& host, int& port) {
    // Wrapped into a full driver ID with a dummy device so that parse_driver_id does the checking;
    // host and port stay untouched on failure.
    std::string probe = "indi://" + text.trimmed().toStdString() + "/x";
    auto id = parse_driver_id(probe);
    if (!id) return false;
    host = id->host;
    port = id->port;
    return true;
}

} // namespace

bool chooser_available() {
    // The cast gives null when there is no application or one without widgets, and Qt allows
    // windows only on the application's own thread.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

bool list_telescope_devices(const std::string& host, int port, std::vector<std::string>& devices) {
    devices.clear();
    IndiLink link(host, port, "");
    if (!link.open(kServerConnectTimeout)) return false;
    // The server answers the request for properties with one burst of definitions per device
    // (values keep coming after it): done when the first device has come and no definition
    // has followed for a moment, within the bounded wait.
    const auto deadline = LinkClock::now() + kDeviceAppearTimeout;
    std::uint64_t seen = 0;
    while (LinkClock::now() < deadline) {
        // Wakes on new definitions, or after 300 ms without one. If 40 arrive, seen becomes 40 and
        // the loop goes round; a further quiet 300 ms then ends it. Quiet alone does not end the
        // wait while no device has come.
        bool changed = link.wait_until(LinkClock::now() + std::chrono::milliseconds(300),
                                       [&](const LinkState& s) { return s.definitions != seen; });
        LinkState state = link.snapshot();
        // A lost server ends the wait but not the call: what arrived so far is still listed.
        if (!state.server_connected) break;
        if (!changed && !state.devices.empty()) break;
        seen = state.definitions;
    }
    LinkState state = link.snapshot();
    for (const auto& [name, device] : state.devices)
        if (is_telescope(device)) devices.push_back(name);
    std::sort(devices.begin(), devices.end());
    link.close();
    return true;
}

std::string run_driver_chooser(const std::string& current_id) {
    DriverId current;
    // A text that does not parse leaves the defaults of DriverId in place.
    if (auto id = parse_driver_id(current_id)) current = *id;

    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Choose a telescope"));
    auto* server = new QLineEdit(&dialog);
    server->setObjectName("server");
    // An IPv6 address contains colons, so it needs brackets to keep the port apart.
    std::string host_text =
        current.host.find(':') != std::string::npos ? "[" + current.host + "]" : current.host;
    server->setText(QString::fromStdString(host_text + ":" + std::to_string(current.port)));
    auto* refresh = new QPushButton(QStringLiteral("&List devices"), &dialog);
    refresh->setObjectName("list");
    auto* list = new QListWidget(&dialog);
    list->setObjectName("devices");
    auto* status = new QLabel(&dialog);
    status->setObjectName("status");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("INDI server:"), &dialog));
    row->addWidget(server, 1);
    row->addWidget(refresh);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(row);
    layout->addWidget(list, 1);
    layout->addWidget(status);
    layout->addWidget(buttons);

    std::string host = current.host;
    int port = current.port;
    auto fill = [&] {
        list->clear();
        if (!parse_server(server->text(), host, port)) {
            status->setText(QStringLiteral("Write the server as host or host:port."));
            return;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        std::vector<std::string> devices;
        bool reached = list_telescope_devices(host, port, devices);
        QApplication::restoreOverrideCursor();
        for (const auto& name : devices) {
            list->addItem(QString::fromUtf8(name.c_str()));
            if (name == current.device) list->setCurrentRow(list->count() - 1);
        }
        if (!reached)
            status->setText(QStringLiteral("The INDI server does not answer."));
        else if (devices.empty())
            status->setText(QStringLiteral("The server offers no telescope."));
        else
            status->setText(QString());
        // The current device, when listed, was selected above; otherwise the first row is, so that
        // OK has something to return.
        if (list->count() && list->currentRow() < 0) list->setCurrentRow(0);
    };
    QObject::connect(refresh, &QPushButton::clicked, &dialog, fill);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    fill();

    // OK with nothing in the list gives the same empty text as a cancel.
    if (dialog.exec() != QDialog::Accepted || !list->currentItem()) return {};
    DriverId chosen;
    chosen.host = host;
    chosen.port = port;
    chosen.device = list->currentItem()->text().toStdString();
    return format_driver_id(chosen);
}
