#pragma once

namespace plat {

// The types a dataset keeps its values in, whatever the database's client reports.
enum class FieldType { String, Integer, Boolean, DateTime, Memo, Blob, Float };

} // namespace plat
