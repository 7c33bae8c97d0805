-- Generation 0 to 1: the direct debits and the view of unposted transactions.
-- Creates only what is missing; nothing that exists is changed.
CREATE TABLE IF NOT EXISTS DBInfo (
    mKey INTEGER PRIMARY KEY,
    GNumber INTEGER
);

CREATE TABLE IF NOT EXISTS Accounts (
    mKey INTEGER PRIMARY KEY,
    AcctID TEXT,
    AcName TEXT,
    AcType TEXT,
    OpBal REAL,
    LastBalDate TEXT,
    CreditLimit REAL,
    Notes TEXT
);

CREATE TABLE IF NOT EXISTS PostAcs (
    mKey INTEGER PRIMARY KEY,
    AcName TEXT,
    AcType TEXT
);

CREATE TABLE IF NOT EXISTS Trans (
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

CREATE TABLE IF NOT EXISTS ImportTrans (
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

CREATE TABLE IF NOT EXISTS Filters (
    mKey INTEGER PRIMARY KEY,
    Contains TEXT,
    SecAc INTEGER
);

CREATE TABLE IF NOT EXISTS DDM (
    mKey INTEGER PRIMARY KEY,
    AcName TEXT,
    AcRef TEXT,
    Amount REAL,
    Freq TEXT,
    LastDate TEXT,
    NextDate TEXT
);

CREATE VIEW IF NOT EXISTS UnpostedTrans AS
    SELECT Trans.mKey AS mKey, Accounts.AcName AS AcName, Trans.DtPosted AS DtPosted, Trans.Payee AS Payee,
           Trans.TrnAmt AS TrnAmt
    FROM Trans LEFT OUTER JOIN Accounts ON Accounts.AcctID = Trans.AcctID
    WHERE Trans.SecAc = 999999999;

INSERT INTO DBInfo (mKey, GNumber) SELECT 1, 0 WHERE NOT EXISTS (SELECT 1 FROM DBInfo WHERE mKey = 1);
INSERT INTO PostAcs (mKey, AcName, AcType)
    SELECT 0, 'Transfer', 'Expense' WHERE NOT EXISTS (SELECT 1 FROM PostAcs WHERE mKey = 0);
