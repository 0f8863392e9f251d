#pragma once
// `corvane --print-pdf REPORT.rpx -o OUT.pdf`: prints a report to PDF through the program's own
// page painter and pagination without opening a window. Answers the exit code: 0 printed,
// 1 with the reason on `err`. `report` is the file name's bytes as the command line gave them
// (a name need not be valid UTF-8).
#include <QString>

#include <cstdio>
#include <string>

int PrintReportFileToPdf(const std::string& report, const QString& pdf, FILE* err);
