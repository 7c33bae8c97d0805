-- Generation 1 to 2: the indexes that registers, balances and the duplicate test of imports use.
-- TrnAmt rides along so that balances as at a date are read from the index alone.
CREATE INDEX IF NOT EXISTS idx_Trans_AcctID_DtPosted ON Trans (AcctID, DtPosted, TrnAmt);
CREATE INDEX IF NOT EXISTS idx_Trans_SecAc ON Trans (SecAc, DtPosted, TrnAmt);
CREATE INDEX IF NOT EXISTS idx_Trans_AcctID_FITID ON Trans (AcctID, FITID);
CREATE INDEX IF NOT EXISTS idx_ImportTrans_AcctID_FITID ON ImportTrans (AcctID, FITID);
