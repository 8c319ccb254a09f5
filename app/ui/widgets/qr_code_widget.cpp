/*
 * Turns text into a module matrix and paints it as pixel-aligned rectangles, for a QML item or
 * into an image. The item encodes when its text changes and keeps the matrix, so repaints and
 * changes of colour or margin do not encode again. When the codecs library fails to load the
 * matrix is null, and paintQr() then draws nothing.
 */
#include "ui/widgets/qr_code_widget.h"

#include "late/late_library.h"

#include <QDebug>
#include <QPainter>

#include <cmath>

namespace qv {

QrMatrix encodeQr(const QString &text) {
    try {
        return codecs().encodeQr(text);
    } catch (const LateLibraryFailure &e) {
        // An item's property cannot fail; the code is simply not drawn.
        qWarning().noquote() << "QR code not made:" << e.what();
        return {};
    }
}

void paintQr(QPainter &painter, const QRectF &square, qreal margin, const QrMatrix &matrix,
             const QColor &color) {
    if (matrix.isNull())
        return;
    const qreal inner = qMin(square.width(), square.height()) - 2 * margin;
    if (inner <= 0)
        return;
    const qreal module = inner / matrix.width;
    const qreal left = square.left() + margin;
    const qreal top = square.top() + margin;
    // Rounds absolute edges rather than module sizes, so rounding errors do not add up: with
    // origin 0 and modules of 3.4 pixels the edges are 0, 3, 7 and 10, and each module starts
    // where the one before it ends.
    auto edge = [module](qreal origin, int i) { return std::round(origin + i * module); };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (int y = 0; y < matrix.width; ++y) {
        const qreal y0 = edge(top, y), y1 = edge(top, y + 1);
        // One rectangle per run of dark modules in the row.
        for (int x = 0; x < matrix.width;) {
            if (!matrix.at(x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < matrix.width && matrix.at(end, y))
                ++end;
            const qreal x0 = edge(left, x), x1 = edge(left, end);
            painter.drawRect(QRectF(x0, y0, x1 - x0, y1 - y0));
            x = end;
        }
    }
    painter.restore();
}

QImage renderQr(const QString &text, int side, qreal margin, const QColor &color) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintQr(painter, QRectF(0, 0, side, side), margin, encodeQr(text), color);
    return image;
}

QrCodeWidget::QrCodeWidget(QQuickItem *parent)
    : QQuickPaintedItem(parent) {
    setOpaquePainting(false);
    setAntialiasing(false);
}

void QrCodeWidget::setText(const QString &text) {
    if (text == m_text)
        return;
    m_text = text;
    // The matrix is made before the signal because modules() reads it and shares textChanged.
    m_matrix = encodeQr(text);
    Q_EMIT textChanged();
    update();
}

void QrCodeWidget::setColor(const QColor &color) {
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void QrCodeWidget::setMargin(qreal margin) {
    // The comparison is relative, so from a margin of 0 only another 0 counts as unchanged.
    if (qFuzzyCompare(margin, m_margin))
        return;
    m_margin = margin;
    Q_EMIT marginChanged();
    update();
}

void QrCodeWidget::paint(QPainter *painter) {
    paintQr(*painter, QRectF(0, 0, width(), height()), m_margin, m_matrix, m_color);
}

} // namespace qv
