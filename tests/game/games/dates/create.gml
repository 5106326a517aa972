// Run with TZ=TWT-3 (three hours east of UTC) and LC_ALL=C.
show_debug_message("valid_date " + string(date_valid_date(2024, 2, 29)) + string(date_valid_date(2000, 2, 29))
    + string(date_valid_date(2023, 2, 29)) + string(date_valid_date(2100, 2, 29)) + string(date_valid_date(1969, 12, 31)));
show_debug_message("valid_time " + string(date_valid_time(23, 59, 59)) + string(date_valid_time(24, 0, 0))
    + string(date_valid_time(12.5, 0, 0)));
show_debug_message("valid_datetime " + string(date_valid_datetime(2024, 12, 31, 23, 59, 59))
    + string(date_valid_datetime(2024, 13, 1, 0, 0, 0)) + string(date_valid_datetime(2024, 1, 1, 0, 60, 0)));

// Local time.
show_debug_message("timezone " + string(date_get_timezone()));
d = date_create_datetime(2024, 1, 1, 0, 0, 0);
show_debug_message("local " + string(date_get_year(d)) + "-" + string(date_get_month(d)) + "-" + string(date_get_day(d))
    + " " + string(date_get_hour(d)));
date_set_timezone(timezone_utc);
show_debug_message("as utc " + string(date_get_year(d)) + "-" + string(date_get_month(d)) + "-" + string(date_get_day(d))
    + " " + string(date_get_hour(d)));
show_debug_message("timezone " + string(date_get_timezone()));

// UTC.
d = date_inc_month(date_create_datetime(2023, 1, 31, 0, 0, 0), 1);
show_debug_message("inc_month " + string(date_get_year(d)) + "-" + string(date_get_month(d)) + "-" + string(date_get_day(d)));
d = date_create_date(2024, 3, 5);
show_debug_message("inc_day " + string(date_get_day(date_inc_day(d, 1.9))) + " " + string(date_get_day(date_inc_day(d, -1.9))));
show_debug_message("inc_week " + string(date_get_day(date_inc_week(d, 1))) + " inc_year " + string(date_get_year(date_inc_year(d, 2.5))));
d = date_create_datetime(2024, 3, 5, 23, 0, 0);
d = date_inc_hour(d, 2);
show_debug_message("inc_hour " + string(date_get_day(d)) + " " + string(date_get_hour(d)));
d = date_inc_second(date_inc_minute(d, 59), 61);
show_debug_message("inc_minute_second " + string(date_get_hour(d)) + ":" + string(date_get_minute(d)) + ":" + string(date_get_second(d)));
show_debug_message("week " + string(date_get_week(date_create_date(2024, 1, 7))) + " " + string(date_get_week(date_create_date(2024, 1, 8))));
d = date_create_date(2024, 12, 31);
show_debug_message("day_of_year " + string(date_get_day_of_year(d)) + " weekday " + string(date_get_weekday(d)));
d = date_create_datetime(2024, 1, 2, 3, 4, 5);
show_debug_message("of_year " + string(date_get_hour_of_year(d)) + " " + string(date_get_minute_of_year(d)) + " "
    + string(date_get_second_of_year(d)));
show_debug_message("year_1850 " + string(date_get_year(date_create_datetime(1850, 6, 1, 0, 0, 0))));
show_debug_message("create_time " + string_format(date_create_time(12, 0, 0), 0, 8));
d = date_create_datetime(2024, 3, 5, 14, 7, 9);
show_debug_message("datetime_string [" + date_datetime_string(d) + "]");
show_debug_message("date_string [" + date_date_string(d) + "]");
show_debug_message("time_string [" + date_time_string(d) + "]");
d = date_create_date(2024, 2, 10);
show_debug_message("month_days " + string(date_days_in_month(d)) + " " + string(date_days_in_year(d)) + " "
    + string(date_leap_year(d)) + " " + string(date_days_in_year(date_create_date(2023, 2, 10))));
show_debug_message("today " + string(date_is_today(date_current_datetime())) + string(date_is_today(d)));

// Comparisons and parts.
show_debug_message("compare " + string(date_compare_date(45000.9, 45000.1)) + " " + string(date_compare_time(45000.9, 45000.1))
    + " " + string(date_compare_datetime(1, 2)));
show_debug_message("parts " + string(date_time_of(-1.25)) + " " + string(date_date_of(-1.25)));
show_debug_message("year_span " + string(date_year_span(0, 365.25)) + " " + string(date_year_span(365.25, 0))
    + " day_span " + string(date_day_span(3, 1)) + " hour_span " + string(date_hour_span(1, 1.5)));

// Dates whose seconds do not fit 64 bits.
big = power(10, 300);
show_debug_message("huge " + string(date_get_year(big)) + " " + string(date_get_hour_of_year(big)) + " "
    + string(date_inc_day(big, 1)) + " " + date_datetime_string(big) + " " + string(date_days_in_year(big)));

// One second before 1970 in UTC ends the run.
show_debug_message("before 1970");
d = date_create_datetime(1969, 12, 31, 23, 59, 59);
show_debug_message("not reached");
