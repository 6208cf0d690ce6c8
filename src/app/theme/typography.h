#pragma once

#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qm {

// One style of the type scale: the font (family, pixel size, weight, letter spacing) and the line height as a
// multiple of the size.
class TextStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read it from Theme.type")
    Q_PROPERTY(QFont font MEMBER font CONSTANT)
    Q_PROPERTY(qreal lineHeight MEMBER lineHeight CONSTANT)
public:
    TextStyle(const QString& family, int size, qreal height, int weight, qreal spacing, QObject* parent);
    QFont font;
    qreal lineHeight = 1.0;
};

// The application's type scale, in the "Inter" family (or the fixed fallback family where Inter is missing).
// (TextStyle is complete above, as the type registration needs.)
class Typography : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read it from Theme.type")
#define QM_STYLE(name) Q_PROPERTY(qm::TextStyle* name MEMBER name CONSTANT)
    QM_STYLE(displayLarge)
    QM_STYLE(displayMedium) QM_STYLE(displaySmall) QM_STYLE(headlineLarge) QM_STYLE(headlineMedium)
        QM_STYLE(headlineSmall) QM_STYLE(titleLarge) QM_STYLE(titleMedium) QM_STYLE(titleSmall)
            QM_STYLE(bodyLarge) QM_STYLE(bodyMedium) QM_STYLE(bodySmall) QM_STYLE(labelLarge)
                QM_STYLE(labelMedium) QM_STYLE(labelSmall)
#undef QM_STYLE
                    public : explicit Typography(const QString& family, QObject* parent = nullptr);

    TextStyle *displayLarge, *displayMedium, *displaySmall;
    TextStyle *headlineLarge, *headlineMedium, *headlineSmall;
    TextStyle *titleLarge, *titleMedium, *titleSmall;
    TextStyle *bodyLarge, *bodyMedium, *bodySmall;
    TextStyle *labelLarge, *labelMedium, *labelSmall;
};

} // namespace qm
