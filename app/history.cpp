#include "app/history.h"

#include <algorithm>

void history_append(SampleHistory& h, double in_kbs, double out_kbs,
                    double t_s) {
  h.records.push_back(Sample{h.sample_count + 1, t_s, in_kbs, out_kbs});
  h.in_rates.push_back(in_kbs);
  h.out_rates.push_back(out_kbs);
  h.sample_count += 1;
  h.in_sum += in_kbs;
  h.out_sum += out_kbs;
  h.max_rate = std::max({h.max_rate, in_kbs, out_kbs});
}
