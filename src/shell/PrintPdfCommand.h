#pragma once
// `corvane --print-pdf REPORT.rpx -o OUT.pdf`: prints a report to PDF through the program's own
// page painter and pagination without opening a window. Answers the exit code: 0 printed,
// 1 with the reason on `err`.
#include <QString>

#include <cstdio>

int PrintReportFileToPdf(const QString& report, const QString& pdf, FILE* err);
