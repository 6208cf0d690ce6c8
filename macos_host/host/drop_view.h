#pragma once

#include <QObject>

class QMimeData;
class QWindow;

namespace qm::host {

class ShareIntentHostPlugin;

// Lies over the whole main window and takes the drags that carry files or web addresses, handing each
// dropped item to the share plug-in. Any other input (clicks, scrolling, drags of plain text that is no
// URL) passes on to the window's own items.
class QuillmereDropView final : public QObject {
    Q_OBJECT
public:
    QuillmereDropView(QWindow& window, ShareIntentHostPlugin& plugin);

    // Whether the drag can be read as URLs: a URL list, or a text that is one absolute URL.
    static bool carriesUrls(const QMimeData& data);
    // Hands the dropped files, or else the dropped http(s) addresses, to the plug-in; whether any was taken.
    bool performDragOperation(const QMimeData& data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ShareIntentHostPlugin& m_plugin;
};

} // namespace qm::host
