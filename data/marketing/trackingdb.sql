-- The event database's one table; a new database file is made from this text.
create table if not exists trackingdb (
  session text,
  eventType integer,
  step integer,
  priority integer,
  eventKeyType01 integer,
  eventValue01 text,
  eventKeyType02 integer,
  eventValue02 text,
  timestamp text
);
