// The process-wide transaction: the list of PhysicalFiles that joined it
// (newest first, each once) with the opens that logged out, and the
// operations logout, commit and rollback.
//
// A commit of one changed file is that file's own two-phase commit. A commit
// of several runs through the transaction file (storage/pager/TransactionFile.h):
//  1. record a new transaction number in the transaction file, committed;
//  2. for each changed file in list order, write a CommitMarkItem (number,
//     transaction file path) and run phase one; a failure abandons the phase
//     one of the files before it;
//  3. delete the number from the transaction file and commit: the decision
//     point; from here every file is completed, even after a crash;
//  4. phase two of every file.
// Recovery of a file carrying a mark rolls back while the transaction file
// still holds its number (DecideByCommitMark), else rolls forward.
//
// None of these posts an error: each returns 0 or the error number.
#pragma once

#include "storage/tables/Layer.h"

#include <cstdint>

#include "storage/pager/PhysicalFile.h"
#include "storage/tables/OpenTable.h"

namespace songloft::storage {

// Makes recovery decide commit marks by the transaction file. Done when the
// engine is linked in and again whenever a table's state is built, so that
// no other resolver stays in its place.
void InstallTransactionRules();

// Joins the table's file to the running transaction and switches it to
// write mode.
int32_t Logout(OpenTable& table);

// Commits every file of the transaction, forgets what could not be
// committed, ends each file's bracket in read mode and ends the
// transaction for every open that logged out. Returns the first error.
int32_t CommitTransaction(OpenTable& table);

// Forgets the uncommitted changes of every file of the transaction and ends
// it, as commit does.
int32_t RollbackTransaction(OpenTable& table);

// Whether the file has joined the running transaction (its operations then
// end without committing, whichever open runs them).
bool InTransaction(const PhysicalFile& file);

// An open that goes away leaves the transaction.
void ForgetTransactionTable(const OpenTable* table);

}  // namespace songloft::storage
