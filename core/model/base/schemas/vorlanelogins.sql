-- Vorlane logins database: editor accounts, their network-service accounts, the audit trail.
create database vorlanelogins;
use vorlanelogins;

create table user (
	id	INTEGER PRIMARY KEY,
	name	VARCHAR(64) NOT NULL default "",
	password	VARCHAR(64) NOT NULL default "",
	dblclickmode	INT UNSIGNED NOT NULL DEfAULT 0,
	changepw	BOOLEAN NOT NULL DEFAULT 1,
	access_admin	BOOLEAN NOT NULL DEFAULT 1,
	access_pageedit	BOOLEAN NOT NULL DEFAULT 1,
	access_signoff	BOOLEAN NOT NULL DEFAULT 1,
	access_scripted	BOOLEAN NOT NULL DEFAULT 1,
	access_deploy	BOOLEAN NOT NULL DEFAULT 1,
	access_reports	BOOLEAN NOT NULL DEFAULT 1,
	access_siteman	BOOLEAN NOT NULL DEFAULT 1,
	access_project	BOOLEAN NOT NULL DEFAULT 1,
	access_extras	BOOLEAN NOT NULL DEFAULT 1,
	access_settings	BOOLEAN NOT NULL DEFAULT 1
);

create table corvapasswords (
	userid	INT UNSIGNED NOT NULL references user(id),
	corvauser	VARCHAR(128) NOT NULL,
	corvapass	VARCHAR(128) NOT NULL,
	project	VARCHAR(32) NOT NULL,
	allowchange	BOOLEAN NOT NULL default 1
);

-- user is 0 for attempts by unknown users.
create table trail (
	user	INT UNSIGNED NOT NULL REFERENCES user(id),
	stamp	DATETIME,
	section	VARCHAR(64),
	message	VARCHAR(255)
);
