/*
 * Helpers that put test files on disk and render media items as JSON text.
 */
#include "host_test_helpers.h"

#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace qmtest {

QString writeTestFile(const QString& name, const QByteArray& contents) {
    const QString path = tempRoot() + QStringLiteral("/files/") + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed open marks the test as failed but does not stop it; the path is returned
    // regardless.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
    return path;
}

QString mediaJson(const QList<qm::host::MediaItem>& items) {
    return qm::host::mediaJsonText(items).value();
}

} // namespace qmtest
