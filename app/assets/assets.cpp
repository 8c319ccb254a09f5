#include "assets/assets.h"

// Resources in a static library are only linked in when something references their
// initialiser, and Q_INIT_RESOURCE must be used outside any namespace.
static void initQuorvantAssets() {
    Q_INIT_RESOURCE(quorvant_assets);
}

namespace qv {

namespace {
void ensureAssets() {
    static const bool done = (initQuorvantAssets(), true);
    Q_UNUSED(done);
}
} // namespace

QString assetFilePath(const QString &assetPath) {
    ensureAssets();
    return QStringLiteral(":/") + assetPath;
}

QUrl assetUrl(const QString &assetPath) {
    ensureAssets();
    return QUrl(QStringLiteral("qrc:/") + assetPath);
}

} // namespace qv
