/*
 * Formats done of total as a percentage with one decimal; 1 of 3 gives "33.3%" before "(1/3)".
 */
#include "service/edit/ProgressText.h"

QString ProgressText::of(qsizetype done, qsizetype total)
{
    const double percent = static_cast<double>(done) / static_cast<double>(total) * 100.0;
    return QStringLiteral("处理进度: %1% (%2/%3)")
        .arg(QString::asprintf("%.1f", percent), QString::number(done), QString::number(total));
}
