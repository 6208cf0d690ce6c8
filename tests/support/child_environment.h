#pragma once

#include <QProcessEnvironment>

namespace qmtest {

// The environment for a child run of this test executable: this one's, without the shard it was given (the
// child's single case would fall outside it and never run).
inline QProcessEnvironment childTestEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    return environment;
}

} // namespace qmtest
