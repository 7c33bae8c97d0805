-- A new database at schema generation 2.
CREATE TABLE DBInfo (
    mKey INTEGER PRIMARY KEY,
    GNumber INTEGER
);

CREATE TABLE Accounts (
    mKey INTEGER PRIMARY KEY,
    AcctID TEXT,
    AcName TEXT,
    AcType TEXT,
    OpBal REAL,
    LastBalDate TEXT,
    CreditLimit REAL,
    Notes TEXT
);

CREATE TABLE PostAcs (
    mKey INTEGER PRIMARY KEY,
    AcName TEXT,
    AcType TEXT
);

CREATE TABLE Trans (
    mKey INTEGER PRIMARY KEY,
    BankOrCredit TEXT,
    AcctID TEXT,
    FITID TEXT,
    TrnType TEXT,
    DtPosted TEXT,
    RefNum TEXT,
    Payee TEXT,
    TrnAmt REAL,
    SecAc INTEGER
);

CREATE TABLE ImportTrans (
    mKey INTEGER PRIMARY KEY,
    BankOrCredit TEXT,
    AcctID TEXT,
    FITID TEXT,
    TrnType TEXT,
    DtPosted TEXT,
    RefNum TEXT,
    Payee TEXT,
    TrnAmt REAL,
    DoesExist INTEGER
);

CREATE TABLE Filters (
    mKey INTEGER PRIMARY KEY,
    Contains TEXT,
    SecAc INTEGER
);

CREATE TABLE DDM (
    mKey INTEGER PRIMARY KEY,
    AcName TEXT,
    AcRef TEXT,
    Amount REAL,
    Freq TEXT,
    LastDate TEXT,
    NextDate TEXT
);

-- Unposted transactions; the outer join keeps those whose account id names no account.
CREATE VIEW UnpostedTrans AS
    SELECT Trans.mKey AS mKey, Accounts.AcName AS AcName, Trans.DtPosted AS DtPosted, Trans.Payee AS Payee,
           Trans.TrnAmt AS TrnAmt
    FROM Trans LEFT OUTER JOIN Accounts ON Accounts.AcctID = Trans.AcctID
    WHERE Trans.SecAc = 999999999;

-- TrnAmt rides along so that balances as at a date are read from the index alone.
CREATE INDEX idx_Trans_AcctID_DtPosted ON Trans (AcctID, DtPosted, TrnAmt);
CREATE INDEX idx_Trans_SecAc ON Trans (SecAc, DtPosted, TrnAmt);
CREATE INDEX idx_Trans_AcctID_FITID ON Trans (AcctID, FITID);
CREATE INDEX idx_ImportTrans_AcctID_FITID ON ImportTrans (AcctID, FITID);

INSERT INTO DBInfo (mKey, GNumber) VALUES (1, 2);
-- The reserved category of transfers and new filters.
INSERT INTO PostAcs (mKey, AcName, AcType) VALUES (0, 'Transfer', 'Expense');
