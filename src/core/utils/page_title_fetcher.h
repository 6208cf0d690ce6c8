#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

class QUrl;

namespace qm {

class Clock;

// Limits of one page-title download; tests pass short ones and a fake clock.
struct PageTitleFetchOptions {
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds receiveTimeout{5000};
    int maxRedirects = 5;
    // Only this many characters of the page are searched, so no more are ever read.
    qsizetype maxChars = 81920;
    Clock* clock = nullptr; // the system clock when null

    // The whole download, redirects included, ends by this time: the receive limit restarts with every chunk,
    // so a server that sends a byte now and then would otherwise hold a fetch for as long as it likes. The
    // bound is every limit of every request the redirects allow, added up.
    std::chrono::milliseconds overallTimeout() const {
        return (maxRedirects + 1) * (connectTimeout + receiveTimeout);
    }
};

// The title of a web page (Open Graph title, else the title element), or null when the text is no
// web URL, the download fails or the page has no usable title. Never throws an expected failure;
// each failure is logged once under "WebPageTitle".
QCoro::Task<std::optional<QString>> fetchWebPageTitle(std::optional<QString> text,
                                                      PageTitleFetchOptions options = {});

// The title found in a page's HTML, entities decoded and white space collapsed; null when none.
std::optional<QString> extractWebPageTitle(const QString& html);

// The HTTP seam of the fetcher: GETs the page with the fixed browser-like headers and returns at
// most options.maxChars characters of its body, decoded by its declared charset (UTF-8 otherwise).
// Throws NetworkException (connection, time-out, redirects) or HttpException (status not 2xx).
QCoro::Task<QString> downloadPageText(QUrl url, PageTitleFetchOptions options);

} // namespace qm
