#include "ui/theme/theme.h"

#include "assets/assets.h"
#include "ui/utils/customer_params.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QSvgRenderer>

#include <algorithm>
#include <mutex>
#include <optional>

namespace qv {

namespace {

QVariant optionalColor(const std::optional<QRgb> &c) {
    return c ? QVariant::fromValue(QColor::fromRgba(*c)) : QVariant();
}

} // namespace

// The theme speaks CSS weights (100..900); Qt 5 fonts have their own scale.
int qtWeight(int cssWeight) {
    static constexpr int table[] = {QFont::Thin,   QFont::ExtraLight, QFont::Light,
                                    QFont::Normal, QFont::Medium,     QFont::DemiBold,
                                    QFont::Bold,   QFont::ExtraBold,  QFont::Black};
    const int index = qBound(0, (cssWeight + 50) / 100 - 1, 8);
    return table[index];
}

namespace {

QVariantMap textStyle(const ThemeTextStyle &s, QRgb fallbackColor, qreal scale) {
    QFont font(s.fontFamily);
    font.setPixelSize(qRound(s.fontSize * scale));
    font.setWeight(qtWeight(s.fontWeight));
    font.setItalic(s.italic);
    return {{QStringLiteral("font"), font},
            {QStringLiteral("color"), QColor::fromRgba(s.color.value_or(fallbackColor))}};
}

// Serves the customer's logo, decoded once when it was set (CustomerParams::logoImage); the
// revision in the URL makes QML load a new logo.
class LogoProvider : public QQuickImageProvider {
public:
    LogoProvider()
        : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString &, QSize *size, const QSize &requested) override {
        QImage image = CustomerParams::logoImage();
        if (!image.isNull() && requested.isValid() && !requested.isEmpty())
            image = image.scaled(requested, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (size)
            *size = image.size();
        return image;
    }
};

// The colour part of an asset drawn in its own colours (Theme::asset).
constexpr char untinted[] = "asis";

// The size an image of `natural` size is drawn at for a requested size, as the toolkit's reader
// sizes a scalable image: both sides given, the largest that fits; one side given (the other 0
// or less), that side with the aspect kept; none, the natural size.
QSize drawnSize(const QSize &natural, const QSize &requested) {
    if (requested.width() > 0 && requested.height() > 0)
        return natural.scaled(requested, Qt::KeepAspectRatio);
    if (natural.isEmpty())
        return natural;
    if (requested.height() > 0)
        return QSize(qRound(qreal(natural.width()) * requested.height() / natural.height()),
                     requested.height());
    if (requested.width() > 0)
        return QSize(requested.width(),
                     qRound(qreal(natural.height()) * requested.width() / natural.width()));
    return natural;
}

// "image://icon/<aarrggbb>/<asset path>": the asset (SVG or bitmap) at the requested size, every
// pixel in the given colour with the asset's own coverage ("asis" for its own colours). Software
// rendering has no shader effects, so tinting happens here once per size and colour.
class IconProvider : public QQuickImageProvider {
public:
    IconProvider()
        : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString &id, QSize *size, const QSize &requested) override {
        const int slash = id.indexOf(QLatin1Char('/'));
        const QStringView colorPart = QStringView(id).left(slash);
        const QColor color =
            colorPart == QLatin1String(untinted) ? QColor() : QColor(QLatin1Char('#') + colorPart.toString());
        const QString path = assetFilePath(id.mid(slash + 1));
        QImage image;
        if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
            QSvgRenderer svg(path);
            if (svg.isValid()) {
                const QSize s = drawnSize(svg.defaultSize(), requested);
                image = QImage(s, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                QPainter p(&image);
                svg.render(&p);
            }
        } else {
            // As the toolkit's image view reads a bitmap file: shrunk while read, never enlarged.
            QImageReader reader(path);
            const QSize natural = reader.size();
            if (requested.width() > 0 && requested.height() > 0 && natural.isValid() &&
                (requested.width() < natural.width() || requested.height() < natural.height()))
                reader.setScaledSize(natural.scaled(requested, Qt::KeepAspectRatio));
            image = reader.read();
        }
        if (!image.isNull() && slash > 0 && color.isValid()) {
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QPainter p(&image);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), color);
        }
        if (size)
            *size = image.size();
        return image;
    }
};

} // namespace

Theme *Theme::instance() {
    static Theme *theme = new Theme;
    return theme;
}

QUrl Theme::icon(const QString &assetPath, const QColor &color) const {
    return QUrl(QStringLiteral("image://icon/%1/%2").arg(color.name(QColor::HexArgb).mid(1), assetPath));
}

QUrl Theme::asset(const QString &assetPath) const {
    QString path = assetPath;
    if (path.startsWith(QLatin1String("qrc:/")))
        path.remove(0, 5);
    return QUrl(QStringLiteral("image://icon/%1/%2").arg(QLatin1String(untinted), path));
}

Theme::Theme(QObject *parent)
    : QObject(parent)
    , m_fontScale(platformFontScale()) {
    rebuild();
}

qreal Theme::platformFontScale() {
    bool ok = false;
    const qreal forced = qEnvironmentVariable("QV_FONT_SCALE").toDouble(&ok);
    if (ok && forced >= 0.5 && forced <= 3.0)
        return forced;
    // The screens were drawn for a 10-point system font (the common desktop default). A smaller
    // one keeps the designed sizes, which are the smallest that read well on the phone.
    const qreal points = QGuiApplication::font().pointSizeF();
    if (points <= 0)
        return 1.0;
    return qBound(1.0, points / 10.0, 2.0);
}

void Theme::setFontScale(qreal scale) {
    if (qFuzzyCompare(scale, m_fontScale) || scale <= 0)
        return;
    m_fontScale = scale;
    rebuild();
}

void Theme::expose(QQmlEngine *engine, Theme *theme) {
    static Theme *exposed = nullptr;
    static std::once_flag once;
    exposed = theme;
    std::call_once(once, [] {
        // Every engine (the app has one; tests and the screenshot tool make several in turn)
        // sees the same object, which no engine may delete.
        qmlRegisterSingletonType<Theme>("Quorvant", 1, 0, "Theme",
                                        [](QQmlEngine *, QJSEngine *) -> QObject * {
                                            QQmlEngine::setObjectOwnership(exposed, QQmlEngine::CppOwnership);
                                            return exposed;
                                        });
    });
    if (!engine->imageProvider(QStringLiteral("customer")))
        engine->addImageProvider(QStringLiteral("customer"), new LogoProvider);
    if (!engine->imageProvider(QStringLiteral("icon")))
        engine->addImageProvider(QStringLiteral("icon"), new IconProvider);
}

void Theme::rebuild() {
    const CustomerTheme t = CustomerParams::getTheme();
    m_dark = t.dark;
    m_background = QColor::fromRgba(t.backgroundColor.value_or(defaultPageColor));
    m_card = optionalColor(t.cardColor);
    m_surface = QColor::fromRgba(t.cardColor.value_or(defaultSurfaceColor));
    m_dialog = QColor::fromRgba(t.dialogBackgroundColor.value_or(defaultSurfaceColor));
    m_font = optionalColor(CustomerParams::fontColor);
    m_text = QColor::fromRgba(CustomerParams::fontColor.value_or(CustomerParams::fallbackFontColor));
    m_icon = optionalColor(CustomerParams::iconColor);
    m_accent = QColor::fromRgba(CustomerParams::iconColor.value_or(CustomerParams::defaultIconColor));
    m_fontFamily = t.fontFamily;
    m_displayLarge = textStyle(t.displayLarge, CustomerParams::fallbackFontColor, m_fontScale);
    m_titleLarge = textStyle(t.titleLarge, defaultBodyTextColor, m_fontScale);
    m_bodyMedium = textStyle(t.bodyMedium, defaultBodyTextColor, m_fontScale);
    ++m_revision;
    m_logo = CustomerParams::logo && !CustomerParams::logoImage().isNull()
                 ? QUrl(QStringLiteral("image://customer/logo/%1").arg(m_revision))
                 : QUrl();
    Q_EMIT changed();
}

} // namespace qv
