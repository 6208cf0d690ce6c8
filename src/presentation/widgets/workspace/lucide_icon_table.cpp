/*
 * Looks an icon name up in one constant hash and hands back the glyph name found there, or the
 * fallback glyph.
 */
#include "presentation/widgets/workspace/lucide_icon_table.h"

#include <QHash>

namespace qm {

QString LucideIconTable::resolve(const QString& name) {
    // Built once, at the first call, and kept for the rest of the run; C++ guards that first
    // initialisation against concurrent callers. Two names may share a glyph, as folder-input and
    // move both give drive_file_move, so a glyph can't be turned back into its name.
    static const QHash<QString, QString> glyphs = {
        {QStringLiteral("arrow-left"), QStringLiteral("arrow_back")},
        {QStringLiteral("camera"), QStringLiteral("photo_camera")},
        {QStringLiteral("check"), QStringLiteral("check")},
        {QStringLiteral("chevron-down"), QStringLiteral("expand_more")},
        {QStringLiteral("circle-plus"), QStringLiteral("add_circle_outline")},
        {QStringLiteral("copy"), QStringLiteral("content_copy")},
        {QStringLiteral("ellipsis-vertical"), QStringLiteral("more_vert")},
        {QStringLiteral("folder-input"), QStringLiteral("drive_file_move")},
        {QStringLiteral("info"), QStringLiteral("info_outline")},
        {QStringLiteral("lock"), QStringLiteral("lock_outline")},
        {QStringLiteral("log-out"), QStringLiteral("logout")},
        {QStringLiteral("mail"), QStringLiteral("mail_outline")},
        {QStringLiteral("move"), QStringLiteral("drive_file_move")},
        {QStringLiteral("qr-code"), QStringLiteral("qr_code_2")},
        {QStringLiteral("settings"), QStringLiteral("settings")},
        {QStringLiteral("share-2"), QStringLiteral("ios_share")},
        {QStringLiteral("trash-2"), QStringLiteral("delete_outline")},
        {QStringLiteral("user"), QStringLiteral("person_outline")},
        {QStringLiteral("users"), QStringLiteral("people_outline")},
        {QStringLiteral("x"), QStringLiteral("close")},
    };
    // A miss is no error: an empty name, or Camera with a capital, finds no key and gives
    // radio_button_unchecked.
    return glyphs.value(name, fallbackGlyph);
}

} // namespace qm
