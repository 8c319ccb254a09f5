#pragma once

#include "late/codecs.h"

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>

class QPainter;

namespace qv {

// The text's UTF-8 bytes as a QR code (libqrencode, 8-bit mode, error correction level L, the
// smallest version that holds the data), from the codecs library. Null when the text does not
// fit any version, or when that library cannot be loaded (a warning says why).
QrMatrix encodeQr(const QString &text);

// Draws the modules into `square` with `margin` left clear on every side: dark modules in
// `color`, nothing else painted (the background shows through). Module edges fall on whole
// pixels, so neighbouring modules neither overlap nor leave seams.
void paintQr(QPainter &painter, const QRectF &square, qreal margin, const QrMatrix &matrix,
             const QColor &color);

// The same drawing as an image of side by side pixels, transparent where nothing is drawn.
QImage renderQr(const QString &text, int side, qreal margin, const QColor &color);

// QML item "QrCode" (module Quorvant): the QR code of `text` filling the item's square.
class QrCodeWidget : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal margin READ margin WRITE setMargin NOTIFY marginChanged)
    // The code's module count per side; 0 when the text could not be encoded.
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)
public:
    explicit QrCodeWidget(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal margin() const { return m_margin; }
    void setMargin(qreal margin);
    int modules() const { return m_matrix.width; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void textChanged();
    void colorChanged();
    void marginChanged();

private:
    QString m_text;
    QColor m_color = Qt::black;
    qreal m_margin = 0;
    QrMatrix m_matrix;
};

} // namespace qv
